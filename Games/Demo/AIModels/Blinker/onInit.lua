-- The crate is in the scene: start its blink timer with its own period.
function Blinker.onInit ( )
    print ( "[Demo] " .. this.sName ( ) .. " crate: blinking every " .. this.nPeriod ( ) .. " s" )
    this.postEvent ( this.nPeriod ( ), "onBlink" )
end
