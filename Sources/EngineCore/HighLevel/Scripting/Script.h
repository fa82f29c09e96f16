#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// One compiled Lua chunk of an AI model (a function, a handler or a state callback), read
// from its ".lub" file; it may also carry Lua source text, saved as a plain ".lua" file.
class Script : public Resource {
public:
    // The factory's creator for the script type.
    static Resource* Create();

    Script();
    ~Script() override;

    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
    // Beside the chunk a load reads (NS/Resources/Scripts/X.lua for "NS/X"), in the data folder.
    String GetDefaultSavePath() const override;

    const String& GetSource() const { return source; }
    void SetSource(const String& text) { source = text; }
    Buffer& GetCompiled() { return compiled; }
    const Buffer& GetCompiled() const { return compiled; }
    // Drops the compiled bytes once the virtual machine holds the function.
    void ReleaseCompiled() { compiled.Reallocate(0); }

    // The member name of the first "function M.name(" of the source; false when there is none.
    bool GetFunctionName(String& out) const;
    // Replaces the table name of the first definition ("function OWNER.name") by owner.
    bool SetFunctionOwner(const String& owner);
    // Adds to table every NUL-ended run of ASCII letters and digits of the compiled bytes whose
    // length lies in [minimum, maximum] (longer runs keep their first maximum characters);
    // returns the table's entry count.
    u32 CollectIdentifiers(u32 minimum, u32 maximum, StringHashTable<u32>& table) const;

private:
    String source;
    Buffer compiled;
    // The loaded chunk's bytes against the game budget.
    GameBudgetShare compiledShare;
};

} // namespace Corvane::EngineCore
