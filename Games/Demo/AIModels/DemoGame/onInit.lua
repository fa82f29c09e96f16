-- The user joined the game: say hello and start the half-second timer.
function DemoGame.onInit ( )
    print ( "[Demo] Welcome! Round " .. this.nRound ( ) .. " is about to start" )
    this.postEvent ( 0.5, "onTick" )
end
