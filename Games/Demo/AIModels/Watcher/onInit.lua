-- The camera is in the scene: start the turning timer.
function Watcher.onInit ( )
    print ( "[Demo] Camera: watching the yard" )
    this.postEvent ( 1, "onTurn" )
end
