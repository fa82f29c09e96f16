-- The day: its bell rings once.
function Keeper.Day_onEnter ( )
    application.setCurrentUserScene ( "Day" )
    print ( "[Rooms] in " .. application.getCurrentUserSceneName ( ) )
    local hBell = application.getCurrentUserSceneTaggedObject ( "Bell" )
    if ( hBell ) then
        sound.play ( hBell, 0, 1, false, 128 )
        print ( "[Rooms] the bell rings " .. sound.getName ( hBell, 0 ) )
    end
end
