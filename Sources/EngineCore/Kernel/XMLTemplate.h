#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// An XML file of the game data kept as unparsed text; script XML objects are parsed from it.
// Its file is plain text without a resource file header.
class XMLTemplate : public Resource {
public:
    // The factory's creator for the XML template type.
    static Resource* Create();
    // Lets script XML objects read and hold templates (the XML layer cannot see resources).
    static void InstallScriptXMLAccess();

    XMLTemplate();
    ~XMLTemplate() override;

    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    const String& GetText() const { return text; }

private:
    String text;
    // The text's bytes against the game budget while the template holds them.
    GameBudgetShare textShare;
};

} // namespace Corvane::EngineCore
