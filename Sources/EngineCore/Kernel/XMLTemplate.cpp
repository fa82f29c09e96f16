#include "EngineCore/Kernel/XMLTemplate.h"

#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* XMLTemplate::Create()
{
    XMLTemplate* resource = CORVANE_NEW(XMLTemplate, MemoryCategory::AI);
    if (resource == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate XMLTemplate");
    return resource;
}

XMLTemplate::XMLTemplate() : Resource(ResourceType::XMLTemplate)
{
    flags |= kFlagCanBeSaved;
}

XMLTemplate::~XMLTemplate()
{
    text.Empty();
    textShare.Give();
}

void XMLTemplate::Release()
{
    ReleaseReference(this);
}

// A missing file is not a failure: the template keeps its text (empty for a new one), and
// scripts that parse it see an empty document.
bool XMLTemplate::Load()
{
    LockModified(true);
    if (IsNameInsideDataFolder(name)) {
        String path = GetLoadPath(nullptr, false);
        File file;
        if (file.OpenForLoad(path.GetBuffer(), false, "")) {
            // The text is the whole file: its bytes are taken from the game budget before they
            // are copied, and a template past the budget does not load.
            text.Empty();
            if (!textShare.Resize(file.GetLength(), "XML template")) {
                textShare.Give();
                file.Close();
                LockModified(false);
                return false;
            }
            file.ReadString(text);
            file.Close();
            textShare.ShrinkTo(text.GetLength());
        }
    } else {
        Log::WarningF(LogCategory::LoadSave, "Resource name '%s' leaves the data folder", name.GetBuffer());
    }
    LockModified(false);
    SetModified(false, false);
    return true;
}

bool XMLTemplate::Reload()
{
    LockModified(true);
    text.Empty();
    textShare.Give();
    LockModified(false);
    return Load() && OnReloaded();
}

bool XMLTemplate::Save(const String& path)
{
    bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (OpenFileForSave(file, false, path)) {
        file.WriteString(text);
        const bool written = file.Close();
        return OnSaveEnd(toExplicitPath, written) && written;
    }
    Log::WarningF(LogCategory::LoadSave, "Could not save XMLTemplate '%s'", name.GetBuffer());
    OnSaveEnd(toExplicitPath, false);
    return false;
}

namespace {

const XMLObject::TemplateAccess kScriptXMLAccess = {
    [](Resource* resource) -> const String* {
        return resource->GetType() == ResourceType::XMLTemplate ? &static_cast<XMLTemplate*>(resource)->GetText()
                                                                : nullptr;
    },
    [](Resource* resource) { resource->AddRef(); },
    [](Resource* resource) { resource->Release(); },
};

} // namespace

void XMLTemplate::InstallScriptXMLAccess()
{
    XMLObject::SetTemplateAccess(&kScriptXMLAccess);
}

} // namespace Corvane::EngineCore
