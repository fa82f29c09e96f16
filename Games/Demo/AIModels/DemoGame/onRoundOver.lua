-- Sent by the Playing state when the round's time is up.
function DemoGame.onRoundOver ( nFrames )
    print ( "[Demo] Round " .. this.nRound ( ) .. " is over after " .. nFrames .. " frames" )
    this.Results ( )
end
