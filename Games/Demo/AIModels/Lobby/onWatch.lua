-- Every quarter second: once the events went both ways the lobby ends a second later (time for
-- its own to leave); a player that meets nobody in a minute gives up.
function Lobby.onWatch ( )
    this.nSeconds ( this.nSeconds ( ) + 0.25 )
    if ( this.bSent ( ) and this.bHeard ( ) ) then
        this.postEvent ( 1, "onDone" )
    elseif ( this.nSeconds ( ) > 60 ) then
        print ( "[Lobby] Nobody came in time" )
        this.postEvent ( 0, "onDone" )
    else
        this.postEvent ( 0.25, "onWatch" )
    end
end
