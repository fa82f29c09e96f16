function DemoGame.Warmup_onLeave ( )
    print ( "[Demo] Warm-up done after " .. this.nFrames ( ) .. " frames" )
end
