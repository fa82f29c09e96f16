-- In the session: greets the server, which is the host's device.
function Lobby.Joined_onEnter ( )
    local hServer = network.getCurrentServer ( )
    print ( "[Lobby] Joined session " .. session.getName ( server.getCurrentSession ( hServer ) ) )
    server.sendEvent ( hServer, "Lobby", "onPeerEvent", "Hello from the joining player" )
    this.bSent ( true )
end
