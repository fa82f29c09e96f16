-- The other player's event.
function Lobby.onPeerEvent ( sText )
    print ( "[Lobby] The other player says: " .. sText )
    this.bHeard ( true )
end
