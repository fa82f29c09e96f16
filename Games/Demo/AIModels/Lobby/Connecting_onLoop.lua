-- Once connected, joins the server's session.
function Lobby.Connecting_onLoop ( )
    local hServer = network.getCurrentServer ( )
    if ( hServer and server.getStatus ( hServer ) == server.kStatusConnected ) then
        print ( "[Lobby] Connected to " .. server.getName ( hServer ) .. ", " .. server.getSessionCount ( hServer ) .. " session(s)" )
        server.setCurrentSession ( hServer, "Default" )
        this.Joining ( )
    end
end
