function DemoGame.Playing_onEnter ( )
    print ( "[Demo] Round " .. this.nRound ( ) .. ": go!" )
    this.nFrames ( 0 )
    this.nScore ( 0 )
    this.bPlaying ( true )
end
