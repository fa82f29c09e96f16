-- Count the frames of this look; half way through it the camera says so.
function Watcher.LookingRight_onLoop ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    if ( this.nFrames ( ) == 60 ) then
        print ( "[Demo] Camera: still looking right, frame " .. this.nFrames ( ) )
    end
end
