function Blinker.Resting_onLeave ( )
    print ( "[Demo] " .. this.sName ( ) .. " crate: rested for " .. this.nRestFrames ( ) .. " frames" )
    this.nRestFrames ( 0 )
    this.postEvent ( this.nPeriod ( ), "onBlink" )
end
