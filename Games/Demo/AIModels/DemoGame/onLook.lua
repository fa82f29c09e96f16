-- Looks into the yard along the camera's line of sight, from where the yard places the camera
-- (0, 3.5, 9) towards the point it watches (0, 0.8, 0), and says which crate is in the way.
function DemoGame.onLook ( )
    local hScene = application.getCurrentUserScene ( )
    if ( hScene == nil ) then
        return
    end
    local hCrate, nDistance = scene.getFirstHitCollider ( hScene, 0, 3.5, 9, 0, -2.7, -9, 50 )
    if ( hCrate ) then
        print ( "[Demo] The camera sees " .. scene.getObjectTag ( hScene, hCrate ) .. " at " ..
                string.format ( "%.2f", nDistance ) .. " units" )
    else
        print ( "[Demo] The camera sees no crate" )
    end
end
