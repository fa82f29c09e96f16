#pragma once

// The checked-in table of the native API: every function of the plug-in interface in slot
// order, package by package, with its identifier. A row reaches its body through the script
// row of the same package and name (ScriptPackageRows.h); rows without one have no body yet.
// The build makes the engine's identifier table, its registration list and the plug-in SDK
// header from these lists.
//
// NATIVE(package, name, id, slot)

// The constant objects of the SDK header: packages whose public numeric constants form one
// object each; every other package's constants are single records.
// OBJECT(package, className, recordCount)
#define CORVANE_NATIVE_CONSTANT_OBJECTS(OBJECT)                                                     \
    OBJECT(animation, AnimationPackage, 10)                                                        \
    OBJECT(application, ApplicationPackage, 94)                                                    \
    OBJECT(hud, HudPackage, 161)                                                                   \
    OBJECT(input, InputPackage, 134)                                                               \
    OBJECT(object, ObjectPackage, 24)                                                              \
    OBJECT(pixelmap, PixelmapPackage, 8)                                                           \
    OBJECT(scene, ScenePackage, 11)                                                                \
    OBJECT(shape, ShapePackage, 17)                                                                \
    OBJECT(system, SystemPackage, 80)                                                              \
    OBJECT(user, UserPackage, 18)

#define CORVANE_NATIVE_API_ROWS(NATIVE)
