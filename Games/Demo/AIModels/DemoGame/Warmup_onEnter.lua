function DemoGame.Warmup_onEnter ( )
    print ( "[Demo] Warming up" )
    this.nFrames ( 0 )
end
