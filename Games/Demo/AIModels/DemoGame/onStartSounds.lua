-- The yard has been entered: its music fades in and the red crate starts to hum.
function DemoGame.onStartSounds ( )
    local hScene = application.getCurrentUserScene ( )
    if ( hScene ) then
        music.play ( hScene, 0, 2 )
        print ( "[Demo] Yard music: playing" )
    end
    local hCrate = application.getCurrentUserSceneTaggedObject ( "RedCrate" )
    if ( hCrate ) then
        sound.play ( hCrate, 0, 0.6, true, 1 )
        print ( "[Demo] Red crate: humming" )
    end
end
