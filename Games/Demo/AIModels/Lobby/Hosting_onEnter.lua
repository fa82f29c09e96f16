-- Serves a session on the port; the device's own user joins it at once.
function Lobby.Hosting_onEnter ( )
    network.createServer ( this.nPort ( ) )
    print ( "[Lobby] Hosting a session on port " .. this.nPort ( ) )
end
