function Lobby.onDone ( )
    network.disconnect ( )
    application.quit ( )
end
