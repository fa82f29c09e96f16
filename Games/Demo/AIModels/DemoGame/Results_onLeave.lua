function DemoGame.Results_onLeave ( )
    print ( "[Demo] Next round: " .. ( this.nRound ( ) ) )
end
