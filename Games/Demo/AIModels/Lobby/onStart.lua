-- Hosts or joins as the client option says; any other value (or none) leaves the lobby idle.
function Lobby.onStart ( )
    local sRole = system.getClientConfigString ( "DemoNetwork" )
    local nPort = tonumber ( system.getClientConfigString ( "DemoNetworkPort" ) or "" )
    this.nPort ( nPort or network.kDefaultServerPort )
    if ( sRole == "host" ) then
        this.Hosting ( )
        this.postEvent ( 0.25, "onWatch" )
    elseif ( sRole == "join" ) then
        this.Searching ( )
        this.postEvent ( 0.25, "onWatch" )
    elseif ( sRole ) then
        print ( "[Lobby] DemoNetwork is host or join, not " .. sRole )
    end
end
