-- Count the frames of this look and turn the camera a little further toward the left of the
-- crates each frame; half way through the look the camera says so.
function Watcher.LookingLeft_onLoop ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    object.lookAt ( this.getObject ( ), -1.5, 0.8, 0, object.kGlobalSpace, 0.05 )
    if ( this.nFrames ( ) == 60 ) then
        print ( "[Demo] Camera: still looking left, frame " .. this.nFrames ( ) )
    end
end
