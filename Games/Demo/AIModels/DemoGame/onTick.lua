-- The timer: counts its ticks, scores while a round is played, and sets itself again.
function DemoGame.onTick ( )
    local nTicks = this.nTicks ( ) + 1
    this.nTicks ( nTicks )
    if ( this.bPlaying ( ) ) then
        this.nScore ( this.nScore ( ) + nTicks )
        print ( "[Demo] Tick " .. nTicks .. ": score " .. this.nScore ( ) )
    else
        print ( "[Demo] Tick " .. nTicks )
    end
    this.postEvent ( 0.5, "onTick" )
end
