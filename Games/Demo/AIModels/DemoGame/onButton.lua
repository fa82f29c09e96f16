-- The HUD button's action reached the model.
function DemoGame.onButton ( sHow )
    print ( "[Demo] Button pressed (" .. tostring ( sHow ) .. ")" )
end
