function Blinker.Resting_onEnter ( )
    this.nRestFrames ( 1 )
end
