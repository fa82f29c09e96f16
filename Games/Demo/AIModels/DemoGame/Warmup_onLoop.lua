-- One second of warm-up at 120 frames a second, then the round starts.
function DemoGame.Warmup_onLoop ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    if ( this.nFrames ( ) >= 120 ) then
        this.Playing ( )
    end
end
