-- Connects to the first server found, or searches again.
function Lobby.Searching_onLoop ( )
    if ( network.getStatus ( ) == network.kStatusSearchFinished ) then
        if ( network.getServerCount ( ) > 0 ) then
            local sServer = network.getServerNameAt ( 0 )
            print ( "[Lobby] Found server " .. sServer )
            network.setCurrentServer ( sServer )
            this.Connecting ( )
        else
            network.searchForServers ( this.nPort ( ) )
        end
    end
end
