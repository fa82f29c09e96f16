-- The timer went off: turn the other way, and set the timer again.
function Watcher.onTurn ( )
    this.nTurns ( this.nTurns ( ) + 1 )
    this.bRight ( not this.bRight ( ) )
    if ( this.bRight ( ) ) then
        this.LookingRight ( )
    else
        this.LookingLeft ( )
    end
    this.postEvent ( 1, "onTurn" )
end
