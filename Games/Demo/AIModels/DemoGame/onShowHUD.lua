-- The user's HUD: a title bar at the top and a button at the bottom. The button's action sends
-- the event onButton to this model; the demo presses it once through the HUD at the start.
function DemoGame.onShowHUD ( )
    local hUser = application.getCurrentUser ( )
    local hTitle = hud.newComponent ( hUser, hud.kComponentTypeLabel, "title" )
    local hButton = hud.newComponent ( hUser, hud.kComponentTypeButton, "button" )
    if ( hTitle == nil or hButton == nil ) then
        print ( "[Demo] Could not build the HUD" )
        return
    end
    -- 2D colours are on the engine's doubled scale (128 is full intensity): each value below is
    -- half the colour it shows.
    -- Every text of this user's HUD is drawn with the pack's font unless a component names another.
    hud.setDefaultFont ( hUser, "Sans" )
    hud.setComponentPosition ( hTitle, 50, 93 )
    hud.setComponentSize ( hTitle, 84, 8 )
    hud.setComponentBackgroundColor ( hTitle, 12, 24, 48, 210 )
    hud.setComponentBorderColor ( hTitle, 115, 115, 128, 255 )
    hud.setComponentShapeType ( hTitle, hud.kShapeTypeRoundRectangle )
    hud.setLabelTextHeight ( hTitle, 60 )
    hud.setLabelTextAlignment ( hTitle, hud.kAlignCenter, hud.kAlignCenter )
    hud.setComponentPosition ( hButton, 50, 8 )
    hud.setComponentSize ( hButton, 44, 8 )
    hud.setComponentBackgroundColor ( hButton, 105, 60, 15, 230 )
    hud.setComponentBorderColor ( hButton, 128, 120, 100, 255 )
    hud.setComponentShapeType ( hButton, hud.kShapeTypeRoundRectangle )
    hud.setButtonText ( hButton, "Press" )
    hud.setButtonTextHeight ( hButton, 60 )
    hud.setButtonTextAlignment ( hButton, hud.kAlignCenter, hud.kAlignCenter )

    -- The title's text, set by a one-command action.
    local hTitleText = hud.newAction ( hUser, "titleText" )
    hud.beginActionCommand ( hTitleText, hud.kCommandTypeSetLabelText )
    hud.pushActionCommandArgument ( hTitleText, hTitle )
    hud.pushActionCommandArgument ( hTitleText, "Island demo" )
    hud.endActionCommand ( hTitleText )
    hud.callAction ( hUser, "titleText" )

    -- Two actions send onButton to this model with the way the button was pressed: the demo's
    -- own press at the start names itself through the call's argument; the button's click has
    -- an action of its own, since a click calls its action without arguments (and an action's
    -- argument slots keep what its last call left).
    local hPress = hud.newAction ( hUser, "press" )
    hud.beginActionCommand ( hPress, hud.kCommandTypeSendEventToUser )
    hud.pushActionCommandRuntimeArgument ( hPress, hud.kRuntimeValueCurrentUser )
    hud.pushActionCommandArgument ( hPress, "DemoGame" )
    hud.pushActionCommandArgument ( hPress, "onButton" )
    hud.pushActionCommandRuntimeArgument ( hPress, hud.kRuntimeValueCallArgument0 )
    hud.endActionCommand ( hPress )
    local hClick = hud.newAction ( hUser, "click" )
    hud.beginActionCommand ( hClick, hud.kCommandTypeSendEventToUser )
    hud.pushActionCommandRuntimeArgument ( hClick, hud.kRuntimeValueCurrentUser )
    hud.pushActionCommandArgument ( hClick, "DemoGame" )
    hud.pushActionCommandArgument ( hClick, "onButton" )
    hud.pushActionCommandArgument ( hClick, "click" )
    hud.endActionCommand ( hClick )
    hud.setButtonOnClickedAction ( hButton, hClick )
    print ( "[Demo] HUD: " .. hud.getComponentCount ( hUser ) .. " components, " ..
            hud.getActionCount ( hUser ) .. " actions" )
    hud.callAction ( hUser, "press", "start" )
end
