-- The client's options reach the game once it is loaded: they are read on the next frame.
function Lobby.onInit ( )
    this.postEvent ( 0, "onStart" )
end
