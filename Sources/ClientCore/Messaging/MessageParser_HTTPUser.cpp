// User nodes of environment documents, and peeks into serialised AI messages.
#include "ClientCore/Messaging/MessageParser_HTTP.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"

#include <cstdlib>
#include <cstring>

namespace Corvane::ClientCore {

using EngineCore::AIVariable;
using EngineCore::CommandBuffer;
using EngineCore::String;
using EngineCore::u32;
using EngineCore::u8;
using EngineCore::XMLNode;

namespace {

// The kind byte sits at offset 2 of a message, counted from the read position. It decides whether
// the number at offset 3 is taken as a user id or as a scene id.
constexpr u8 kUserEvent = 17;
constexpr u8 kSceneEvent = 34;

const char* AttributeOr(const XMLNode* node, const char* name, const char* fallback)
{
    const char* value = node->GetAttributeValue(name);
    return value != nullptr ? value : node->GetAttributeValue(fallback);
}

// Reads four bytes, lowest first. The length is subtracted only after `at` is known to lie within
// the buffer, so the unsigned difference cannot wrap. On false `out` keeps its value.
bool ReadU32(const CommandBuffer& buffer, u32 at, u32& out)
{
    if (at > buffer.GetLength() || buffer.GetLength() - at < 4)
        return false;
    const u8* bytes = buffer.GetData() + at;
    // The top byte is widened to u32 before its shift: as a plain int, a value of 128 or more
    // would be shifted into the sign bit.
    out = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<u32>(bytes[3]) << 24);
    return true;
}

} // namespace

// The value goes into `variable` and the name is returned. A node of another name, or a type not
// listed here, leaves `variable` as it came, which ParseUser uses to tell what to skip.
String MessageParser_HTTP::ParseVariable(AIVariable* variable, const XMLNode* node)
{
    if (node == nullptr || variable == nullptr || !(node->name == "Var" || node->name == "V"))
        return String();
    const char* type = AttributeOr(node, "t", "type");
    String typeText(type != nullptr ? type : "");
    const char* text = node->GetAttributeValue(nullptr);
    String value(text != nullptr ? text : "");
    if (typeText == "NUMBER" || typeText == "1") {
        variable->SetType(AIVariable::kTypeNumber);
        variable->SetNumberValue(static_cast<float>(std::strtod(value.GetBuffer(), nullptr)));
    } else if (typeText == "STRING" || typeText == "2") {
        variable->SetStringValue(value);
    } else if (typeText == "BOOLEAN" || typeText == "3") {
        variable->SetType(AIVariable::kTypeBoolean);
        variable->SetBooleanValue(value == "1" || value == "true");
    }
    const char* name = AttributeOr(node, "n", "name");
    return String(name != nullptr ? name : "");
}

bool MessageParser_HTTP::ParseUser(const XMLNode* node, EngineCore::Game* game)
{
    if (node == nullptr || game == nullptr)
        return false;
    const char* id = AttributeOr(node, "i", "userId");
    if (id == nullptr || id[0] == '\0')
        return false;
    EngineCore::GamePlayer* user = game->FindPlayer(static_cast<u32>(std::strtoul(id, nullptr, 10)));
    if (user == nullptr)
        return false;
    const char* name = AttributeOr(node, "n", "name");
    user->GetEnvironment().SetText(&EngineCore::GamePlayer::Environment::name, String(name != nullptr ? name : ""));
    for (u32 i = 0; i < node->GetChildCount(); ++i) {
        AIVariable variable;
        String variableName = ParseVariable(&variable, node->GetChildAt(i));
        // Still nil means ParseVariable found no usable variable in this child, so one bad child
        // does not stop the others.
        if (variable.GetType() == AIVariable::kTypeNil)
            continue;
        AIVariable* kept = user->SetEnvironmentVariable(variableName, variable);
        if (kept != nullptr)
            kept->SetStatus(AIVariable::kStatusReady);
    }
    // Holds only for a node without children; a node whose children were all skipped gets no
    // placeholder.
    if (node->GetChildCount() == 0)
        user->SetEnvironmentVariable("__Dummy__", AIVariable());
    return true;
}

// Needs seven bytes from the read position: the kind at offset 2 and the target at 3 to 6. Only
// the output that matches the kind is written; on false neither is.
bool MessageParser_HTTP::PeekMessageTarget(const CommandBuffer& buffer, u32& userID, u32& sceneID)
{
    u32 at = buffer.GetReadPosition();
    u32 target = 0;
    if (at > buffer.GetLength() || buffer.GetLength() - at < 3 || !ReadU32(buffer, at + 3, target))
        return false;
    u8 kind = buffer.GetData()[at + 2];
    if (kind == kUserEvent)
        userID = target;
    else if (kind == kSceneEvent)
        sceneID = target;
    return kind == kUserEvent || kind == kSceneEvent;
}

// Builds the key from the event name and its first argument, and returns the buffer position after
// that argument, or 0. With the read position at 0, a name of 5 bytes starts at 11, the count is
// at 16, the argument's length at 18 and its bytes at 22; a length of 3 returns 25.
u32 MessageParser_HTTP::PeekEventKey(const CommandBuffer& buffer, String& key, u8& argumentCount)
{
    u32 at = buffer.GetReadPosition();
    u32 nameLength = 0;
    if (at > buffer.GetLength() || buffer.GetLength() - at < 3 || buffer.GetData()[at + 2] != kUserEvent ||
        !ReadU32(buffer, at + 7, nameLength))
        return 0;
    u32 name = at + 11;
    // The successful read at offset 7 proves that `name` is within the buffer, so these
    // subtractions cannot wrap. The two bytes asked for are the argument count and the one after
    // it.
    if (nameLength == 0 || nameLength > buffer.GetLength() - name || buffer.GetLength() - name - nameLength < 2)
        return 0;
    u32 count = name + nameLength;
    u32 argumentLength = 0;
    if (!ReadU32(buffer, count + 2, argumentLength) || argumentLength > buffer.GetLength() - (count + 6))
        return 0;
    const char* bytes = reinterpret_cast<const char*>(buffer.GetData());
    key.Empty();
    // strnlen ends the text at a zero byte inside the stated length, so a terminator that was
    // counted in stays out of the key.
    key.AppendBytes(static_cast<u32>(strnlen(bytes + name, nameLength)), bytes + name);
    key.AppendBytes(static_cast<u32>(strnlen(bytes + count + 6, argumentLength)), bytes + count + 6);
    argumentCount = buffer.GetData()[count];
    return count + 6 + argumentLength;
}

} // namespace Corvane::ClientCore
