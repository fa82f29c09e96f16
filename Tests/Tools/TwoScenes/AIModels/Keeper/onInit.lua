-- The save "Progress" counts the runs: read it, count this run, write it back, and show the count.
function Keeper.onInit ( )
    application.setCurrentUserEnvironmentName ( "Progress" )
    application.loadCurrentUserEnvironment ( "Progress" )
    local nRuns = ( application.getCurrentUserEnvironmentVariable ( "nRuns" ) or 0 ) + 1
    this.nRuns ( nRuns )
    application.setCurrentUserEnvironmentVariable ( "nRuns", nRuns )
    print ( "[Rooms] run " .. this.nRuns ( ) .. ", saved " .. tostring ( application.saveCurrentUserEnvironment ( ) ) )

    local hUser = application.getCurrentUser ( )
    hud.setDefaultFont ( hUser, "Sans" )
    local hLabel = hud.newComponent ( hUser, hud.kComponentTypeLabel, "runs" )
    hud.setComponentPosition ( hLabel, 50, 90 )
    hud.setComponentSize ( hLabel, 60, 10 )
    hud.setComponentForegroundColor ( hLabel, 128, 128, 128, 255 )
    hud.setLabelText ( hLabel, "Run " .. nRuns )
end
