-- The user joined the game: enter the room and say so, then put a button on the screen.
function Hello.onInit ( )
    if ( application.setCurrentUserScene ( "Room" ) ) then
        print ( "[Hello] Entered " .. application.getCurrentUserSceneName ( ) )
    else
        print ( "[Hello] Could not enter the room" )
    end
    -- A button at the bottom (positions and sizes in percent of the screen). Its text is drawn
    -- with the font "Sans", which must be in the pack (demo_font_builder writes it).
    local hUser = application.getCurrentUser ( )
    hud.setDefaultFont ( hUser, "Sans" )
    local hButton = hud.newComponent ( hUser, hud.kComponentTypeButton, "hello" )
    hud.setComponentPosition ( hButton, 50, 10 )
    hud.setComponentSize ( hButton, 40, 12 )
    hud.setComponentBackgroundColor ( hButton, 60, 60, 90, 255 )
    hud.setButtonText ( hButton, "Hello" )
    -- A click sends the event onButton to this model.
    local hClick = hud.newAction ( hUser, "click" )
    hud.beginActionCommand ( hClick, hud.kCommandTypeSendEventToUser )
    hud.pushActionCommandRuntimeArgument ( hClick, hud.kRuntimeValueCurrentUser )
    hud.pushActionCommandArgument ( hClick, "Hello" )
    hud.pushActionCommandArgument ( hClick, "onButton" )
    hud.endActionCommand ( hClick )
    hud.setButtonOnClickedAction ( hButton, hClick )
end
