function Keeper.Night_onEnter ( )
    application.setCurrentUserScene ( "Night" )
    print ( "[Rooms] in " .. application.getCurrentUserSceneName ( ) )
end
