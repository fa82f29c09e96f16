/*
 * Answers the package interface from arrays of rows, one table and one count for each group. The
 * virtual getters pick the group, and two private helpers do the bounds check and the indexing, so
 * an index past the end gives null.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Corvane::EngineCore {

// A package whose rows are constant tables: the form every generated package takes.
class ScriptTablePackage : public ScriptAPIPackage {
public:
    // Each array is indexed by Group, so an initialiser must list public, hidden, deprecated in
    // that order. A count must not exceed the length of its table, as nothing else bounds the
    // index.
    struct Rows {
        const ScriptAPIFunction* functions[kGroupCount];
        u32 functionCounts[kGroupCount];
        const ScriptAPIConstant* constants[kGroupCount];
        u32 constantCounts[kGroupCount];
    };

    // Copies the pointers and counts, not the rows or the name's text, so both must outlive the
    // package.
    ScriptTablePackage(const char* scriptName, const Rows& rows) : scriptName(scriptName), rows(rows) {}

    const char* GetScriptName() const override { return scriptName; }
    u32 GetPublicFunctionCount() const override { return rows.functionCounts[kGroupPublic]; }
    u32 GetPublicConstantCount() const override { return rows.constantCounts[kGroupPublic]; }
    const ScriptAPIFunction* GetPublicFunctionAt(u32 index) const override { return Function(kGroupPublic, index); }
    const ScriptAPIConstant* GetPublicConstantAt(u32 index) const override { return Constant(kGroupPublic, index); }
    u32 GetHiddenFunctionCount() const override { return rows.functionCounts[kGroupHidden]; }
    u32 GetHiddenConstantCount() const override { return rows.constantCounts[kGroupHidden]; }
    const ScriptAPIFunction* GetHiddenFunctionAt(u32 index) const override { return Function(kGroupHidden, index); }
    const ScriptAPIConstant* GetHiddenConstantAt(u32 index) const override { return Constant(kGroupHidden, index); }
    u32 GetDeprecatedFunctionCount() const override { return rows.functionCounts[kGroupDeprecated]; }
    u32 GetDeprecatedConstantCount() const override { return rows.constantCounts[kGroupDeprecated]; }
    const ScriptAPIFunction* GetDeprecatedFunctionAt(u32 index) const override
    {
        return Function(kGroupDeprecated, index);
    }
    const ScriptAPIConstant* GetDeprecatedConstantAt(u32 index) const override
    {
        return Constant(kGroupDeprecated, index);
    }

private:
    const ScriptAPIFunction* Function(u32 group, u32 index) const
    {
        // With a count of 3, index 2 gives the last row and index 3 null. A group with count 0 may
        // have a null table, since the pointer is then not used.
        return index < rows.functionCounts[group] ? rows.functions[group] + index : nullptr;
    }
    const ScriptAPIConstant* Constant(u32 group, u32 index) const
    {
        // The result points into the table itself, which keeps a row's address the same from call
        // to call.
        return index < rows.constantCounts[group] ? rows.constants[group] + index : nullptr;
    }

    const char* scriptName;
    Rows rows;
};

} // namespace Corvane::EngineCore
