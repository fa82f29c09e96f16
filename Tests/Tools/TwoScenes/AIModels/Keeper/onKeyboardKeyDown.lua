-- N enters the night, D the day, Q ends the game.
function Keeper.onKeyboardKeyDown ( kKey )
    if ( kKey == input.kKeyN ) then
        this.Night ( )
    elseif ( kKey == input.kKeyD ) then
        this.Day ( )
    elseif ( kKey == input.kKeyQ ) then
        application.quit ( )
    end
end
