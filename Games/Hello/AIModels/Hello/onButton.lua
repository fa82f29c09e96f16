-- The button was clicked (its action sends this event).
function Hello.onButton ( )
    print ( "[Hello] Button pressed" )
end
