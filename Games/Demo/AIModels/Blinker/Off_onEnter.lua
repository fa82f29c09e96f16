function Blinker.Off_onEnter ( )
    print ( "[Demo] " .. this.sName ( ) .. " crate: off" )
end
