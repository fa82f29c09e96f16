-- A round lasts three seconds; every second the frame count is reported.
function DemoGame.Playing_onLoop ( )
    local nFrames = this.nFrames ( ) + 1
    this.nFrames ( nFrames )
    if ( nFrames == 120 or nFrames == 240 ) then
        print ( "[Demo] Playing, frame " .. nFrames )
    end
    if ( nFrames == 360 ) then
        this.sendEvent ( "onRoundOver", nFrames )
    end
end
