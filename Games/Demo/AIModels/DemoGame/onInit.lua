-- The user joined the game: say hello, enter the yard and start the half-second timer.
function DemoGame.onInit ( )
    print ( "[Demo] Welcome! Round " .. this.nRound ( ) .. " is about to start" )
    if ( application.setCurrentUserScene ( "Yard" ) ) then
        print ( "[Demo] Entered scene " .. application.getCurrentUserSceneName ( ) )
        this.postEvent ( 0, "onStartSounds" )
    else
        print ( "[Demo] Could not enter the yard" )
    end
    this.postEvent ( 0, "onShowHUD" )
    this.postEvent ( 0.5, "onTick" )
    this.postEvent ( 1, "onLook" )
end
