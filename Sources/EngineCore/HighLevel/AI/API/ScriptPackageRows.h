#pragma once

// The checked-in table of script package rows. Each package lists its rows through one
// macro; ScriptPackageTable.h turns a list into the package's constant tables, and the
// native SDK header is generated from the same lists.
//
// FUNCTION(group, name, body, returns, arguments, note, hidden)
// CONSTANT(group, name, type, number, text, hidden)
// group: Public, Hidden or Deprecated.

// The ai package: the functions the glue of every AI model calls. Departures from the native
// mirror: none (the package has no public rows).
#define CORVANE_SCRIPT_PACKAGE_AI(FUNCTION, CONSTANT)                                              \
    FUNCTION(Hidden, "setget", AIScriptAPI_AI::SetGet, "", "", "", true)                           \
    FUNCTION(Hidden, "getLinkedObject", AIScriptAPI_AI::GetLinkedObject, "", "", "", true)         \
    FUNCTION(Hidden, "getLinkedUser", AIScriptAPI_AI::GetLinkedUser, "", "", "", true)             \
    FUNCTION(Hidden, "sendStateChange", AIScriptAPI_AI::SendStateChange, "", "", "", true)         \
    FUNCTION(Hidden, "postStateChange", AIScriptAPI_AI::PostStateChange, "", "", "", true)         \
    FUNCTION(Hidden, "sendEvent", AIScriptAPI_AI::SendEvent, "", "", "", true)                     \
    FUNCTION(Hidden, "postEvent", AIScriptAPI_AI::PostEvent, "", "", "", true)                     \
    FUNCTION(Hidden, "callNativePluginFunction", AIScriptAPI_AI::CallNativePluginFunction, "", "", "", true) \
    FUNCTION(Deprecated, "setBaseVariable", AIScriptAPI_AI::SetGet, "", "", "", true)              \
    FUNCTION(Deprecated, "changeState", AIScriptAPI_AI::SendStateChange, "", "", "", true)
