function Watcher.LookingRight_onEnter ( )
    print ( "[Demo] Camera: looking right (turn " .. this.nTurns ( ) .. ")" )
    this.nFrames ( 0 )
end
