function DemoGame.Playing_onLeave ( )
    this.bPlaying ( false )
end
