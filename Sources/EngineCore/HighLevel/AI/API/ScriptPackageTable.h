/*
 * Sorts rows into arrays at preprocessing time by expanding the same list macro six times, once
 * per array. Each pass hands the list two row macros: the wanted group's macro for one kind,
 * functions or constants, and CORVANE_IGNORE_ROW for the other. kScriptPackageName is declared
 * before the arrays because function rows use it inside template arguments, which need a
 * compile-time constant. The prefix both starts the array names and, as a string, is the package
 * name those helpers receive, so renaming it changes their input too. Rows lists pointers and
 * counts in parallel, as public, hidden, deprecated; both orders must change together.
 */
#pragma once

// Turns a row list of ScriptPackageRows.h into the constant tables of one package: for each
// group an array of function rows and an array of constant rows, and the ScriptTablePackage
// rows that point at them. Used once per package source file, inside namespace
// Corvane::EngineCore, after the package class (which declares the bodies) is visible.

#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIResults.h"
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

// The native adapter is made only for functions with a native twin (kScriptPackageName is the
// package of the tables being made).
#define CORVANE_SCRIPT_FUNCTION_ROW(name, body, returns, arguments, note, hidden)                  \
    {name, &LuaScriptAdapter<&body, NameArgumentsOf(kScriptPackageName, name), RefusalResultsOf(returns)>, \
     returns, arguments, note, hidden, &body,                                                      \
     NativeAdapterOf<HasNativeTwin(kScriptPackageName, name), &body,                               \
                     NativeResultsOf(kScriptPackageName, name)>()},

// One group of rows: the row when the group matches, nothing otherwise.
#define CORVANE_PICK_Public_Public(...) __VA_ARGS__
// A mismatch drops the whole row, trailing comma included, so the array gets no blank element and
// the row's adapters are not named in that pass.
#define CORVANE_PICK_Public_Hidden(...)
#define CORVANE_PICK_Public_Deprecated(...)
#define CORVANE_PICK_Hidden_Public(...)
#define CORVANE_PICK_Hidden_Hidden(...) __VA_ARGS__
#define CORVANE_PICK_Hidden_Deprecated(...)
#define CORVANE_PICK_Deprecated_Public(...)
#define CORVANE_PICK_Deprecated_Hidden(...)
#define CORVANE_PICK_Deprecated_Deprecated(...) __VA_ARGS__
// Pasting builds the selector's name: wanted Public with group Hidden gives
// CORVANE_PICK_Public_Hidden, which expands to nothing. A group other than the three forms a name
// with no macro behind it, so the build stops instead of losing the row. The row is already
// expanded when it gets here and its commas split it into many arguments, so this macro and the
// selectors must be variadic; __VA_ARGS__ puts the commas back, including the last one that
// separates the row from the next.
#define CORVANE_PICK(wanted, group, ...) CORVANE_PICK_##wanted##_##group(__VA_ARGS__)

// The group alone chooses the array; hidden is only copied into the row and does not move it. The
// description must be supplied in the list but is left out of the table.
#define CORVANE_FUNCTION_ROW_Public(group, name, body, returns, arguments, note, hidden, description)           \
    CORVANE_PICK(Public, group, CORVANE_SCRIPT_FUNCTION_ROW(name, body, returns, arguments, note, hidden))
#define CORVANE_FUNCTION_ROW_Hidden(group, name, body, returns, arguments, note, hidden, description)           \
    CORVANE_PICK(Hidden, group, CORVANE_SCRIPT_FUNCTION_ROW(name, body, returns, arguments, note, hidden))
#define CORVANE_FUNCTION_ROW_Deprecated(group, name, body, returns, arguments, note, hidden, description)       \
    CORVANE_PICK(Deprecated, group, CORVANE_SCRIPT_FUNCTION_ROW(name, body, returns, arguments, note, hidden))
// Variadic because function rows and constant rows differ in length, and it stands in for either
// of them.
#define CORVANE_IGNORE_ROW(...)

// The values follow the field order of ScriptAPIConstant, as do the terminating rows, so a change
// to its fields has to be made in both places.
#define CORVANE_SCRIPT_CONSTANT_ROW(name, type, number, text, hidden) {name, type, number, text, hidden},
#define CORVANE_CONSTANT_ROW_Public(group, name, type, number, text, hidden, description)                        \
    CORVANE_PICK(Public, group, CORVANE_SCRIPT_CONSTANT_ROW(name, type, number, text, hidden))
#define CORVANE_CONSTANT_ROW_Hidden(group, name, type, number, text, hidden, description)                        \
    CORVANE_PICK(Hidden, group, CORVANE_SCRIPT_CONSTANT_ROW(name, type, number, text, hidden))
// With two public constants and no deprecated ones, this yields nothing for both rows: the
// deprecated array holds just its terminator and its count is 1 - 1 = 0, while the public array
// has 3 elements and a count of 2.
#define CORVANE_CONSTANT_ROW_Deprecated(group, name, type, number, text, hidden, description)                    \
    CORVANE_PICK(Deprecated, group, CORVANE_SCRIPT_CONSTANT_ROW(name, type, number, text, hidden))

// Arrays never empty: a terminating row that the counts leave out.
#define CORVANE_SCRIPT_PACKAGE_TABLES(prefix, LIST)                                                 \
    constexpr const char* kScriptPackageName = #prefix;                                            \
    const ScriptAPIFunction prefix##PublicFunctions[] = {                                          \
        LIST(CORVANE_FUNCTION_ROW_Public, CORVANE_IGNORE_ROW){nullptr, nullptr, "", "", "", false, nullptr}}; \
    const ScriptAPIFunction prefix##HiddenFunctions[] = {                                          \
        LIST(CORVANE_FUNCTION_ROW_Hidden, CORVANE_IGNORE_ROW){nullptr, nullptr, "", "", "", false, nullptr}}; \
    const ScriptAPIFunction prefix##DeprecatedFunctions[] = {                                      \
        LIST(CORVANE_FUNCTION_ROW_Deprecated, CORVANE_IGNORE_ROW){nullptr, nullptr, "", "", "", false, nullptr}}; \
    const ScriptAPIConstant prefix##PublicConstants[] = {                                          \
        LIST(CORVANE_IGNORE_ROW, CORVANE_CONSTANT_ROW_Public){nullptr, 0, 0.0f, nullptr, false}};    \
    const ScriptAPIConstant prefix##HiddenConstants[] = {                                          \
        LIST(CORVANE_IGNORE_ROW, CORVANE_CONSTANT_ROW_Hidden){nullptr, 0, 0.0f, nullptr, false}};    \
    const ScriptAPIConstant prefix##DeprecatedConstants[] = {                                      \
        LIST(CORVANE_IGNORE_ROW, CORVANE_CONSTANT_ROW_Deprecated){nullptr, 0, 0.0f, nullptr, false}}; \
    const ScriptTablePackage::Rows prefix##Rows = {                                                \
        {prefix##PublicFunctions, prefix##HiddenFunctions, prefix##DeprecatedFunctions},           \
        {sizeof(prefix##PublicFunctions) / sizeof(ScriptAPIFunction) - 1,                          \
         sizeof(prefix##HiddenFunctions) / sizeof(ScriptAPIFunction) - 1,                          \
         sizeof(prefix##DeprecatedFunctions) / sizeof(ScriptAPIFunction) - 1},                     \
        {prefix##PublicConstants, prefix##HiddenConstants, prefix##DeprecatedConstants},           \
        {sizeof(prefix##PublicConstants) / sizeof(ScriptAPIConstant) - 1,                          \
         sizeof(prefix##HiddenConstants) / sizeof(ScriptAPIConstant) - 1,                          \
         sizeof(prefix##DeprecatedConstants) / sizeof(ScriptAPIConstant) - 1}};
