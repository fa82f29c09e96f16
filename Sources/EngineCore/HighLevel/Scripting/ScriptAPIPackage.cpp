/*
 * Maps a group number and an index onto the virtual getters of the three groups, so that a caller
 * can loop over groups. A group outside the three has a count of 0 and yields null rows.
 */
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Corvane::EngineCore {

u32 ScriptAPIPackage::GetFunctionCount(u32 group) const
{
    switch (group) {
    case kGroupPublic: return GetPublicFunctionCount();
    case kGroupHidden: return GetHiddenFunctionCount();
    case kGroupDeprecated: return GetDeprecatedFunctionCount();
    default: return 0;
    }
}

const ScriptAPIFunction* ScriptAPIPackage::GetFunctionAt(u32 group, u32 index) const
{
    // Also stops an unknown group, whose count of 0 fails even index 0. The default case below
    // therefore stands for the deprecated group alone.
    if (index >= GetFunctionCount(group))
        return nullptr;
    switch (group) {
    case kGroupPublic: return GetPublicFunctionAt(index);
    case kGroupHidden: return GetHiddenFunctionAt(index);
    default: return GetDeprecatedFunctionAt(index);
    }
}

u32 ScriptAPIPackage::GetConstantCount(u32 group) const
{
    switch (group) {
    case kGroupPublic: return GetPublicConstantCount();
    case kGroupHidden: return GetHiddenConstantCount();
    case kGroupDeprecated: return GetDeprecatedConstantCount();
    default: return 0;
    }
}

const ScriptAPIConstant* ScriptAPIPackage::GetConstantAt(u32 group, u32 index) const
{
    // As in GetFunctionAt, this check must precede the switch, or an unknown group would read
    // deprecated constants.
    if (index >= GetConstantCount(group))
        return nullptr;
    switch (group) {
    case kGroupPublic: return GetPublicConstantAt(index);
    case kGroupHidden: return GetHiddenConstantAt(index);
    default: return GetDeprecatedConstantAt(index);
    }
}

} // namespace Corvane::EngineCore
