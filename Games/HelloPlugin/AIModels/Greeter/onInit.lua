-- The user joined the game: ask the plug-in for a greeting.
function Greeter.onInit ( )
    print ( "[HelloPlugin] " .. hello.greet ( "player" ) )
end
