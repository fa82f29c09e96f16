-- The user joined the game: enter the room and say so.
function Hello.onInit ( )
    if ( application.setCurrentUserScene ( "Room" ) ) then
        print ( "[Hello] Entered " .. application.getCurrentUserSceneName ( ) )
    else
        print ( "[Hello] Could not enter the room" )
    end
end
