#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class ResourceFactory;
struct EntryHead;

// Base of every loadable asset: a reference-counted object with a type, a name (a path
// relative to the game data, without type folder and extension, e.g. "Level1/Hero") and
// flags. Resources are made and shared by the ResourceFactory, and leave it when destroyed.
class Resource : public RefCounter {
public:
    static constexpr u32 kFlagLoaded = 0x01;
    static constexpr u32 kFlagCanBeSaved = 0x02;
    static constexpr u32 kFlagModified = 0x04;
    static constexpr u32 kFlagRegistered = 0x08;
    static constexpr u32 kFlagModifiedStrict = 0x20;
    // The base's own share of GetMemorySize.
    static constexpr u32 kBaseMemorySize = 40;

    explicit Resource(u32 type);
    ~Resource() override;

    virtual String GetLoadPath(const char* extension, bool ignoreSecondFolder) const;
    virtual String GetDefaultSavePath() const;
    virtual bool IsModified(bool strict) const;
    virtual bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter);
    virtual u32 GetGraphicMemorySize() const { return 0; }
    virtual u32 GetMemorySize() const { return kBaseMemorySize; }
    virtual bool Load() = 0;
    virtual bool Reload() = 0;
    // An empty path saves to the default save path.
    virtual bool Save(const String& path) = 0;
    virtual bool IsLoadingAsync() { return false; }
    virtual bool UpdateAsyncLoad() { return true; }
    // Asks a pending asynchronous load to end early (the program is leaving, or the resource
    // no longer wants it): UpdateAsyncLoad then reports its end soon, the resource left as
    // after a failed load.
    virtual void CancelAsyncLoad() {}
    virtual bool UpdateRenderPoll() { return true; }
    virtual bool OnReloaded() { return true; }
    virtual bool OnSaveStart(bool /*toExplicitPath*/) { return true; }
    virtual bool OnSaveEnd(bool /*toExplicitPath*/, bool /*succeeded*/) { return true; }
    virtual void SetName(const String& newName) { name = newName; }
    virtual bool CopyTo(const String& /*newName*/) { return false; }

    u32 GetType() const { return type; }
    const String& GetName() const { return name; }
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 mask) { flags |= mask; }
    void ClearFlags(u32 mask) { flags &= ~mask; }
    u32 GetHeaderVariant() const { return headerVariant; }
    void SetHeaderVariant(u32 variant) { headerVariant = variant; }

    static ResourceFactory* GetFactory();

    // Called around content changes, loads and saves; nothing is kept on this platform.
    void SetModified(bool /*modified*/, bool /*strict*/) {}
    void LockModified(bool /*locked*/) {}
    bool NotifyLoaded() { return false; }
    bool NotifySaved() { return false; }

    // A head (see File::SetEntryHead) lets a loader that can judge its file by its first bytes
    // refuse a compressed pack entry before the rest of it is inflated.
    bool OpenFileForLoad(File& file, const EntryHead* head = nullptr);
    bool ReadFileHeader(File& file, u8& version, u8 newestVersion);
    void ReportCorruptedHeader() const;
    bool OpenForLoad(File& file, u8& version, u8 newestVersion, const EntryHead* head = nullptr);
    // Opens the resource's file and reads its header, then its body through `read` with the
    // version no newer than newestVersion, and closes it. A body that `read` finds malformed is
    // warned as "Malformed <kind> file '<name>'". False when the file cannot be opened or read.
    bool LoadFile(u8 newestVersion, const char* kind, bool (*read)(Resource& self, File& file, u8 version));
    bool OpenFileForSave(File& file, bool binary, const String& path);
    bool OpenForSave(File& file, u8 version, const String& path);

    // Whether a resource name stays inside the data folder once its "." and ".." parts are
    // resolved; names that would reach outside are never turned into paths.
    static bool IsNameInsideDataFolder(const String& name);

    // While one lives, a resource file found missing is reported as one of `owner` ("scene
    // 'Hall'"): the game named it there.
    class LoadingFor {
    public:
        explicit LoadingFor(const char* owner);
        ~LoadingFor();
        LoadingFor(const LoadingFor&) = delete;
        LoadingFor& operator=(const LoadingFor&) = delete;

    private:
        const char* previous;
    };
    // While one lives, the resource file of that name, found missing, is reported as `role`
    // ("the game's user AI model"): what the game meant it for, not only its name.
    class LoadingAs {
    public:
        LoadingAs(const char* name, const char* role);
        ~LoadingAs();
        LoadingAs(const LoadingAs&) = delete;
        LoadingAs& operator=(const LoadingAs&) = delete;

    private:
        const char* previousName;
        const char* previousRole;
    };
    // Whether the last resource file looked for was missing and reported so; cleared by
    // ForgetMissingFile. The factory then adds no second line of its own.
    static bool WasMissingFileReported();
    static void ForgetMissingFile();
    // A load that failed with a line of its own (a refusal by the game's budget) says so the same
    // way, so that the factory adds none.
    static void NoteFailureReported();

protected:
    u32 type;
    String name;
    u32 flags = 0;
    u32 headerVariant;

private:
    friend class ResourceFactory;
    // Where the factory lists a temporary resource (kInvalidIndex: not listed), so that it
    // leaves the list without a search.
    u32 temporaryPlace = kInvalidIndex;
};

} // namespace Corvane::EngineCore
