-- A rest lasts 90 frames, then the crate goes dark and its timer starts again.
function Blinker.Resting_onLoop ( )
    this.nRestFrames ( this.nRestFrames ( ) + 1 )
    if ( this.nRestFrames ( ) > 90 ) then
        this.bLit ( false )
        this.Off ( )
    end
end
