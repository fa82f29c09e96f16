-- The camera is in the room.
function Lookout.onInit ( )
    print ( "[Hello] The camera looks into the room" )
end
