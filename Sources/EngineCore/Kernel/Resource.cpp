/*
 * Turns a resource's name and type into a path, opens the file there for loading or saving, and
 * handles the header in front of its body. A load passes from the name check to path building, the
 * open, the header and then a reader callback; a failure at one stage ends the load before the
 * next. Per-thread state remembers on whose behalf a load runs and whether a missing file was
 * already noted, so that failure lines can name the cause and are not doubled. Log lines quoting
 * names while loading go through the game's log budget, and a line it turns down does not change
 * the result of the load.
 */
#include "EngineCore/Kernel/Resource.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceFileHeader.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/System/System.h"

namespace Corvane::EngineCore {

namespace {

// The game names its resources, and a script may ask for any name as often as it likes: a line
// quotes a name's start and goes through the game's log budget.
int Quoted(const char* name) { return LogBudget::LongQuoteLength(name); }
const char* Cut(const char* name) { return LogBudget::LongQuoteCut(name); }

constexpr u32 kSaveCapacity = 0x100000;

// Takes the half-open range [start, end); an end at or before start gives an empty string.
String Slice(const String& text, u32 start, u32 end)
{
    String part;
    if (end > start)
        part.AppendBytes(end - start, text.GetBuffer() + start);
    return part;
}

} // namespace

// The kernel must exist before a resource is made, since the header variant starts as its default;
// loading a file later replaces it with the stored one.
Resource::Resource(u32 resourceType)
    : type(resourceType), headerVariant(Kernel::GetInstance()->GetDefaultHeaderVariant())
{
}

Resource::~Resource()
{
    // The factory may already be gone, hence the test. Unregister runs while name and type are
    // still set, but the derived part is already destroyed, so virtual calls made on the object
    // from there reach this class's versions.
    if (ResourceFactory* factory = GetFactory())
        factory->Unregister(this);
    name.Empty();
}

ResourceFactory* Resource::GetFactory()
{
    return Kernel::GetInstance()->GetResourceFactory();
}

bool Resource::IsModified(bool strict) const
{
    if ((flags & kFlagModified) == 0)
        return false;
    // The strict flag counts only on top of the plain one: with kFlagModifiedStrict alone the test
    // above has already answered false.
    return !strict || (flags & kFlagModifiedStrict) != 0;
}

bool Resource::SearchReferencedResources(u32, Array<ResourceRef>&, bool)
{
    return false;
}

// The name is split at its last slash and the folder part goes in front of "Resources/":
// "Level1/Hero" gives "Level1/", then "Resources/", the type's folder, "Hero", a dot and the
// extension. A null extension means the type's first one.
String Resource::GetLoadPath(const char* extension, bool ignoreSecondFolder) const
{
    const char* separator = "/";
    u32 characters = name.GetCharacterCount();
    u32 slash = name.FindLast(separator);
    String directory;
    String baseName = name;
    if (slash != kInvalidIndex) {
        directory = Slice(name, 0, slash + 1);
        if (slash + 1 < characters)
            baseName = Slice(name, slash + 1, characters);
    }
    if (!ResourceType::IsKnown(type))
        Log::Warning(LogCategory::None, "Unknown resource type");
    const char* fileExtension = extension != nullptr ? extension : ResourceFactory::GetTypeExtension(type, 0);

    String tail(directory);
    tail.Append("Resources/").Append(ResourceFactory::GetTypeFolder(type)).Append(baseName);
    tail.Append(".").Append(fileExtension);

    Kernel* kernel = Kernel::GetInstance();
    // The second data folder wins only when the file is really there, loose or in a pack. The path
    // in the main data folder is returned untested, so a result from here does not prove that a
    // file exists.
    if (!ignoreSecondFolder && !kernel->GetSecondDataFolder().IsEmpty()) {
        String candidate(kernel->GetSecondDataFolder());
        candidate.Append(tail);
        if (System::FileExists(candidate) || File::ExistsInPacks(candidate))
            return candidate;
    }
    String path(kernel->GetDataFolder());
    return path.Append(tail);
}

String Resource::GetDefaultSavePath() const
{
    if (!ResourceType::IsKnown(type))
        Log::Warning(LogCategory::None, "Unknown resource type");
    String path(Kernel::GetInstance()->GetDataFolder());
    path.Append("Resources/").Append(ResourceFactory::GetTypeFolder(type)).Append(name);
    return path.Append(".").Append(ResourceFactory::GetTypeExtension(type, 0));
}

// Walks the parts between slashes of either kind and keeps the depth below the data folder.
// "a/../b" runs 1, 0, 1 and passes; "a/../../b" runs 1, 0, -1 and is refused at once, even though
// later parts might climb back in. A leading slash is refused as an absolute path.
bool Resource::IsNameInsideDataFolder(const String& resourceName)
{
    const char* text = resourceName.GetBuffer();
    if (text[0] == '/' || text[0] == '\\')
        return false;
    i32 depth = 0;
    const char* part = text;
    for (const char* c = text;; ++c) {
        // The terminator ends a part just as a slash does, so a trailing ".." is judged too.
        if (*c != '/' && *c != '\\' && *c != '\0')
            continue;
        u32 length = static_cast<u32>(c - part);
        if (length == 2 && part[0] == '.' && part[1] == '.') {
            // Empty parts and "." fall through both branches and leave the depth alone, so
            // "a//./b" has depth 2.
            if (--depth < 0)
                return false;
        } else if (length > 0 && !(length == 1 && part[0] == '.')) {
            ++depth;
        }
        if (*c == '\0')
            return true;
        part = c + 1;
    }
}

namespace {

// What the resources being loaded belong to, for the one line that reports a missing file.
thread_local const char* loadingOwner = nullptr;
// Per thread, like the pointers beside it, so loads on different threads do not mix their reports.
// It stays set until ForgetMissingFile clears it on the same thread.
thread_local bool missingFileReported = false;
thread_local const char* loadingName = nullptr;
thread_local const char* loadingRole = nullptr;

} // namespace

// Keeps the bare pointer, not a copy: the text must outlive this object. Saving the previous owner
// lets scopes nest, provided they end in reverse order on the thread that began them.
Resource::LoadingFor::LoadingFor(const char* owner) : previous(loadingOwner) { loadingOwner = owner; }

Resource::LoadingFor::~LoadingFor() { loadingOwner = previous; }

// Name and role are saved and restored as a pair, under the same lifetime and nesting rules as
// LoadingFor.
Resource::LoadingAs::LoadingAs(const char* name, const char* role) : previousName(loadingName), previousRole(loadingRole)
{
    loadingName = name;
    loadingRole = role;
}

Resource::LoadingAs::~LoadingAs()
{
    loadingName = previousName;
    loadingRole = previousRole;
}

bool Resource::WasMissingFileReported() { return missingFileReported; }

void Resource::ForgetMissingFile() { missingFileReported = false; }

void Resource::NoteFailureReported() { missingFileReported = true; }

// Succeeds only with an open, non-empty file. The name is checked before any path is built from
// it.
bool Resource::OpenFileForLoad(File& file, const EntryHead* head)
{
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a resource file with an empty name");
        return false;
    }
    const char* quoted = name.GetBuffer();
    if (!IsNameInsideDataFolder(name)) {
        if (LogBudget::Game().Admit(Quoted(quoted) + 64))
            Log::WarningF(LogCategory::LoadSave, "Resource name '%.*s%s' leaves the data folder", Quoted(quoted), quoted,
                          Cut(quoted));
        return false;
    }
    String path = GetLoadPath(nullptr, false);
    // Must come before the open, because the head is judged while a compressed entry is being
    // inflated.
    file.SetEntryHead(head);
    if (!file.OpenForLoad(path.GetBuffer(), true, "", false, 0, ResourceFactory::IsStreamedType(type))) {
        // An entry refused for its size has said so in its own line.
        if (file.WasRefused())
            return false;
        // Named as the game wrote it, once: the path looked at is inside the player's own folders
        // and would only send the reader looking there.
        // A script may ask for any name, as often as it likes: quoted short, in the game's budget.
        if (LogBudget::Game().Admit(Quoted(quoted) + Quoted(loadingOwner) + 96)) {
            // The role is used only for the very name it was given for; other resources loaded
            // meanwhile fall back to the owner, if there is one.
            if (loadingName != nullptr && loadingRole != nullptr && name == loadingName)
                Log::ErrorF(LogCategory::LoadSave,
                            "Resource '%.*s%s' (%s) not found: the game's packs hold no file of that name",
                            Quoted(quoted), quoted, Cut(quoted), loadingRole);
            else if (loadingOwner != nullptr)
                Log::ErrorF(LogCategory::LoadSave,
                            "Resource '%.*s%s' of %.*s%s not found: the game's packs hold no file of that name",
                            Quoted(quoted), quoted, Cut(quoted), Quoted(loadingOwner), loadingOwner,
                            Cut(loadingOwner));
            else
                Log::ErrorF(LogCategory::LoadSave,
                            "Resource '%.*s%s' not found: the game's packs hold no file of that name", Quoted(quoted),
                            quoted, Cut(quoted));
        }
        // Set even when the log budget turned the line down, so the factory stays quiet in that
        // case as well.
        missingFileReported = true;
        return false;
    }
    // An empty file fails without a line here and without setting the missing-file flag.
    if (file.GetLength() == 0) {
        file.Close();
        return false;
    }
    return true;
}

bool Resource::ReadFileHeader(File& file, u8& version, u8 newestVersion)
{
    u32 variant = 0;
    if (!ResourceFileHeader::Read(file, variant, version)) {
        ReportCorruptedHeader();
        return false;
    }
    // Kept so that a later OpenForSave writes the same variant back.
    headerVariant = variant;
    // A newer format only warns. The version goes out as stored, and callers that cannot read it
    // must limit it themselves, as LoadFile does.
    if (version > newestVersion && LogBudget::Game().Admit(Quoted(name.GetBuffer()) + 96))
        Log::WarningF(LogCategory::LoadSave,
                      "Trying to load resource file '%.*s%s' which has been saved in a more recent format",
                      Quoted(name.GetBuffer()), name.GetBuffer(), Cut(name.GetBuffer()));
    return true;
}

void Resource::ReportCorruptedHeader() const
{
    if (LogBudget::Game().Admit(Quoted(name.GetBuffer()) + 64))
        Log::WarningF(LogCategory::LoadSave, "Trying to load corrupted resource file '%.*s%s'", Quoted(name.GetBuffer()),
                      name.GetBuffer(), Cut(name.GetBuffer()));
}

// With no head of its own, a compressed pack entry is judged by its resource header: an entry
// that is no resource file of any kind is refused from its first 8 bytes, not inflated whole.
bool Resource::OpenForLoad(File& file, u8& version, u8 newestVersion, const EntryHead* head)
{
    // The lambda captures nothing, so the resource travels through the self pointer. It reports
    // the corruption itself because OpenFileForLoad adds no line for a refused file.
    const EntryHead headerOnly{ResourceFileHeader::kSize,
                               [](void* self, const u8* bytes, u32) {
                                   u8 stored = 0;
                                   if (ResourceFileHeader::Parse(bytes, ResourceFileHeader::kSize, stored))
                                       return true;
                                   static_cast<const Resource*>(self)->ReportCorruptedHeader();
                                   return false;
                               },
                               this};
    // A caller's own head takes the place of the header test during the open, but the header is
    // still read and checked afterwards.
    return OpenFileForLoad(file, head != nullptr ? head : &headerOnly) && ReadFileHeader(file, version, newestVersion);
}

bool Resource::LoadFile(u8 newestVersion, const char* kind, bool (*read)(Resource& self, File& file, u8 version))
{
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, newestVersion))
        return false;
    // With a newest version of 6, a file stored as 9 is read as 6, so the callback never sees a
    // version above the one it was written for.
    if (version > newestVersion)
        version = newestVersion;
    // Taken before the read so that a change afterwards shows the game budget refused something
    // meanwhile; the malformed-file warning is then withheld.
    const u64 refusals = GameBudget::GetRefusalCount();
    const bool loaded = read(*this, file, version);
    file.Close();
    // A read the game budget refused has had its one line, and the file is not malformed.
    if (!loaded && GameBudget::GetRefusalCount() == refusals && LogBudget::Game().Admit(Quoted(name.GetBuffer()) + 64))
        Log::WarningF(LogCategory::LoadSave, "Malformed %s file '%.*s%s'", kind, Quoted(name.GetBuffer()), name.GetBuffer(),
                      Cut(name.GetBuffer()));
    return loaded;
}

bool Resource::OpenFileForSave(File& file, bool binary, const String& path)
{
    if (name.IsEmpty()) {
        Log::Warning(LogCategory::LoadSave, "Trying to save a resource with no file name");
        return false;
    }
    if ((flags & kFlagCanBeSaved) == 0) {
        Log::Warning(LogCategory::LoadSave, "Trying to save a resource that cannot be saved");
        return false;
    }
    // An explicit path is used as given; only a path derived from the name has to stay inside the
    // data folder.
    if (path.IsEmpty() && !IsNameInsideDataFolder(name)) {
        Log::WarningF(LogCategory::LoadSave, "Resource name '%s' leaves the data folder", name.GetBuffer());
        return false;
    }
    String filePath = path.IsEmpty() ? GetDefaultSavePath() : path;
    return file.OpenForSave(filePath.GetBuffer(), binary, kSaveCapacity);
}

// On success the file is left open just past its header, ready for the caller to write the body
// and close it.
bool Resource::OpenForSave(File& file, u8 version, const String& path)
{
    if (!OpenFileForSave(file, true, path))
        return false;
    ResourceFileHeader::Write(file, headerVariant, version);
    return true;
}

} // namespace Corvane::EngineCore
