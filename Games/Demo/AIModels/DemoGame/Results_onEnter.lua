function DemoGame.Results_onEnter ( )
    print ( "[Demo] Final score of round " .. this.nRound ( ) .. ": " .. this.nScore ( ) )
    this.nFrames ( 0 )
end
