-- Waits until the session is joined.
function Lobby.Joining_onLoop ( )
    local hServer = network.getCurrentServer ( )
    local hSession = hServer and server.getCurrentSession ( hServer )
    if ( hSession and session.getStatus ( hSession ) == session.kStatusConnected ) then
        this.Joined ( )
    end
end
