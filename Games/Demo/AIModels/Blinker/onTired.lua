function Blinker.onTired ( nBlinks )
    print ( "[Demo] " .. this.sName ( ) .. " crate: tired after " .. nBlinks .. " blinks" )
    this.Resting ( )
end
