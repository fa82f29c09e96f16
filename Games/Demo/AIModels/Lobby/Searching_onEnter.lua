-- Looks for a server on the port among this machine's loopback addresses.
function Lobby.Searching_onEnter ( )
    network.searchForServers ( this.nPort ( ) )
    print ( "[Lobby] Searching for a session on port " .. this.nPort ( ) )
end
