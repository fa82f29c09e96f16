// Decodes the input into calls of the native API functions that have a body: a row, then its
// arguments (nil, numbers, texts, booleans, handles of every kind, to destroyed targets,
// nested containers and out of the table), each call in its own outermost call on one fixture game.

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using Record = Corvane::EngineCore::K7ZX::AIVariable;

namespace {

constexpr u32 kMaxArguments = 8;
constexpr u32 kMaxCallsPerInput = 64;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return offset >= size; }
    u8 Byte() { return offset < size ? data[offset++] : 0; }
    u32 Word()
    {
        u32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<u32>(Byte()) << (8 * i);
        return value;
    }
    std::string Text()
    {
        const u32 length = Byte();
        std::string text;
        while (text.size() < length && !Empty())
            text += static_cast<char>(Byte());
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

struct Fixture {
    Fixture()
    {
        Log::Enable(0);
        game = CORVANE_NEW(Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        runtime = game->GetAIRuntime();
        runtime->SetScriptAPI(&api);
        user = game->CreatePlayer(0);
        for (u32 i = 0; i < NativeAPITable::kRowCount; ++i)
            if (NativeAPITable::GetRows()[i].function != nullptr)
                rows.push_back(&NativeAPITable::GetRows()[i]);
    }

    // Handles made inside the call: a user, a table, a destroyed user, a null object, a
    // hashtable, a table and a hashtable nested in the first table, and a pixel map. The containers start
    // each call afresh, so that stores of a container into itself do not pile up across calls.
    void MakeHandles()
    {
        table.RemoveAll(false, true);
        hashtable.RemoveAll(false);
        table.AddEmpty(2, true);
        table[0].SetType(AIVariable::kTypeTable);
        table[0].GetTableValue()->AddEmpty(1, true);
        table[1].SetType(AIVariable::kTypeHashtable);
        table[1].GetHashtableValue()->AddEmpty(String("k"));
        hashtable.AddEmpty(String("a"));
        handles[0] = runtime->CreateHandle(AIRuntime::kHandleUser, user, false);
        handles[1] = runtime->CreateHandle(AIRuntime::kHandleTable, &table, false);
        GamePlayer* doomed = game->CreatePlayer(9);
        handles[2] = runtime->CreateHandle(AIRuntime::kHandleUser, doomed, false);
        game->DestroyPlayer(9);
        handles[3] = runtime->CreateHandle(AIRuntime::kHandleObject, nullptr, false);
        handles[4] = runtime->CreateHandle(AIRuntime::kHandleHashtable, &hashtable, false);
        handles[5] = runtime->CreateHandle(AIRuntime::kHandleTable, table[0].GetTableValue(), false);
        handles[6] = runtime->CreateHandle(AIRuntime::kHandleHashtable, table[1].GetHashtableValue(), false);
        // A pixel map owned by its handle, released when the call ends.
        handles[7] = runtime->CreateHandle(AIRuntime::kHandleResource, GFXPixelMap::Create(), true);
    }

    // Users a call made are destroyed, so that inputs do not pile them up.
    void DropExtraUsers()
    {
        std::vector<u32> extra;
        for (u32 i = 0; i < game->GetUsers().GetCount(); ++i)
            if (game->GetUsers().GetKeyAt(i) != 0)
                extra.push_back(game->GetUsers().GetKeyAt(i));
        for (u32 id : extra)
            game->DestroyPlayer(id);
    }

    AIScriptAPI api;
    Game* game = nullptr;
    AIRuntime* runtime = nullptr;
    GamePlayer* user = nullptr;
    AIVariable::Table table;
    AIVariable::Hashtable hashtable;
    u32 handles[8] = {};
    std::vector<const NativeAPIRow*> rows;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (fixture.rows.empty() || size > 0x10000)
        return 0;
    Reader reader(data, size);
    for (u32 call = 0; call < kMaxCallsPerInput && !reader.Empty(); ++call) {
        // Two bytes: more rows have bodies than one byte can name.
        const u32 pick = reader.Byte() | static_cast<u32>(reader.Byte()) << 8;
        const NativeAPIRow& row = *fixture.rows[pick % fixture.rows.size()];
        const u32 count = reader.Byte() % (kMaxArguments + 1);
        if (!fixture.runtime->BeginOutermostCall())
            return 0;
        fixture.MakeHandles();
        Record arguments[kMaxArguments];
        std::string texts[kMaxArguments];
        for (u32 i = 0; i < count; ++i) {
            switch (reader.Byte() % 6) {
            case 0: arguments[i].SetNil(); break;
            case 1: {
                const u32 bits = reader.Word();
                float number;
                std::memcpy(&number, &bits, sizeof(number));
                arguments[i].SetNumber(number);
                break;
            }
            case 2:
                texts[i] = reader.Text();
                arguments[i].SetString(reader.Byte() % 8 == 0 ? nullptr : texts[i].c_str());
                break;
            case 3: arguments[i].SetBoolean(reader.Byte() & 1); break;
            case 4: arguments[i].SetHandleIndex(fixture.handles[reader.Byte() % 8]); break;
            default: arguments[i].SetHandleIndex(reader.Word()); break;
            }
        }
        Record results[NativeAPITable::kMaxVariableResults];
        const u32 written = row.function(count, arguments, results);
        if (row.results >= 0 && written != static_cast<u32>(row.results))
            __builtin_trap();
        fixture.runtime->EndOutermostCall();
        fixture.DropExtraUsers();
    }
    return 0;
}
