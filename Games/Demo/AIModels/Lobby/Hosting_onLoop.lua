-- Waits for the other player's user to enter the session and greets it.
function Lobby.Hosting_onLoop ( )
    if ( not this.bSent ( ) ) then
        for i = 0, application.getUserCount ( ) - 1 do
            local hUser = application.getUserAt ( i )
            if ( hUser and not user.isLocal ( hUser ) ) then
                print ( "[Lobby] User " .. user.getID ( hUser ) .. " joined the session" )
                user.sendEvent ( hUser, "Lobby", "onPeerEvent", "Hello from the host" )
                this.bSent ( true )
            end
        end
    end
end
