-- The results stay on screen for a second, then the next round warms up.
function DemoGame.Results_onLoop ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    if ( this.nFrames ( ) >= 120 ) then
        this.nRound ( this.nRound ( ) + 1 )
        this.Warmup ( )
    end
end
