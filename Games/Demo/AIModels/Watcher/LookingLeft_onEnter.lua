function Watcher.LookingLeft_onEnter ( )
    print ( "[Demo] Camera: looking left (turn " .. this.nTurns ( ) .. ")" )
    this.nFrames ( 0 )
end
