function Blinker.On_onEnter ( )
    print ( "[Demo] " .. this.sName ( ) .. " crate: on" )
end
