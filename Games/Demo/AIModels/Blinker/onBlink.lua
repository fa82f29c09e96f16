-- The blink timer: switch the light and set the timer again. Every fourth blink the crate
-- sends itself the event that tires it out; a resting crate lets the timer run out.
function Blinker.onBlink ( )
    if ( this.nRestFrames ( ) > 0 ) then
        return
    end
    this.bLit ( not this.bLit ( ) )
    if ( this.bLit ( ) ) then
        this.On ( )
    else
        this.Off ( )
    end
    this.nBlinks ( this.nBlinks ( ) + 1 )
    this.nUntilTired ( this.nUntilTired ( ) - 1 )
    if ( this.nUntilTired ( ) == 0 ) then
        this.nUntilTired ( 4 )
        this.sendEvent ( "onTired", this.nBlinks ( ) )
    else
        this.postEvent ( this.nPeriod ( ), "onBlink" )
    end
end
