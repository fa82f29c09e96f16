#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GameBudgetShare;

// What a read of a file from the packs came to: read, not there, there but refused for its size
// (or for the game budget), which the refusal's own log line has reported, or there but broken
// (its stored bytes do not inflate or check), which the pack's line has reported.
enum class EntryRead : u8 { Read, Absent, Refused, Broken };

// How a loader that can judge a file by its first bytes lets a whole read of a compressed pack
// entry stop there: the entry's first `size` bytes are inflated, then `accepts` is asked with
// them and the entry's whole size; false refuses the file (the loader's own line says why) and
// the rest is never inflated. Entries no longer than the head are read whole as before.
struct EntryHead {
    u32 size = 0;
    bool (*accepts)(void* context, const u8* head, u32 fileSize) = nullptr;
    void* context = nullptr;
    // A whole read of an entry that unpacks to more bytes is refused before any is read (the
    // caller's line says why).
    u32 maxSize = 0xFFFFFFFFu;
    // A streamed read's first window of a pack that stores no parts brings the whole entry: what
    // it brings beyond the window is charged to this share first (refused when it does not fit).
    GameBudgetShare* beyondWindow = nullptr;
    // Asked at each step (a few MiB) of a compressed entry's whole inflate once its head is
    // accepted, with the bytes made so far: false ends the read there as refused (the caller's
    // line says why). For a loader that can tell from the bytes that the rest is not its file's.
    bool (*goesOn)(void* context, const u8* produced, u32 count, u32 fileSize) = nullptr;
};

// What one resource of a game may make the player hold, by kind: the unpacked size of a pack
// entry (its kind told by the extension of its name), the pixels of a decoded texture and the
// bytes of a sound's decoded samples. Each check is made before anything is allocated, and a
// refusal names the resource in one log line.
class ResourceLimits {
public:
    static constexpr u32 kMiB = 1u << 20;
    // Textures, texture cubes, movies and files of any other kind (plug-in libraries, data a
    // game reads by name).
    static constexpr u32 kLargeEntry = 128 * kMiB;
    // Scenes, object models, meshes, sounds, musics, fonts, height, pixel and render maps.
    static constexpr u32 kMediumEntry = 64 * kMiB;
    // AI models, scripts, XML, HUD templates, materials, animations, skeletons, particles,
    // trails, texture clips, sound banks, cursors and game files.
    static constexpr u32 kSmallEntry = 32 * kMiB;
    // A pack's table lists at most this many entries (one per file of the game).
    static constexpr u32 kMaxPackEntries = 262144;
    // An entry's name is at most this many bytes: the longest path a file open tries
    // (File::kMaxPathLength), so that no longer name could ever be asked for.
    static constexpr u32 kMaxPackEntryNameBytes = 1023;
    // A pack's table, names included, is at most this many bytes (64 a record at the most
    // records a table may list; real games have some tens of bytes of name per file).
    static constexpr u32 kMaxPackTableBytes = 16 * kMiB;
    // A texture file decodes to at most this many pixels (4096 x 4096), whatever the device.
    static constexpr u64 kMaxTexturePixels = 4096ull * 4096ull;
    // A sound decodes to at most this many bytes of samples (over six minutes of 16-bit stereo
    // at 44.1 kHz).
    static constexpr u64 kMaxSoundSampleBytes = 64ull * kMiB;
    // A list of resource names (a texture clip's frames, a bank's entries) looks up at most this
    // many names that cannot be had; the names after them are counted as missing unlooked. Each
    // missing name costs a search of every pack and of the disk under every extension of its
    // kind.
    static constexpr u32 kMaxMissingListedNames = 1024;
    // A texture clip loads at most this many frames (over 36 minutes at 30 frames a second,
    // each a texture): a longer list, which a small entry can hold by the million, is refused.
    static constexpr u32 kMaxTextureClipFrames = 65536;
    // A HUD template holds at most this many distinct resources (textures, fonts, movies, render
    // and pixel maps), each loaded in the one call that loads the template: real menus name some
    // tens to hundreds; past it the template is refused. Even small textures cost some tens of
    // microseconds each to load, so this keeps the call well inside a frame's second.
    static constexpr u32 kMaxTemplateResources = 4096;
    // A mesh file holds at most this many subsets: each is drawn apart (a draw call a frame) and
    // set up apart when it loads; real meshes hold one or a few per material, and a mesh combined
    // from 65,535-vertex batches reaches it only past a billion vertices. Past it the mesh is
    // refused before any subset is read.
    static constexpr u32 kMaxMeshSubsets = 16384;

    // The largest unpacked size a pack entry of this name may have.
    static u32 MaxUnpackedSize(const char* entryName);
    // True when an entry of this name and these sizes may be read whole; a refusal is logged.
    static bool AllowsEntry(const char* entryName, u32 storedSize, u32 unpackedSize);
    // The same test, silent: for lookups that read nothing.
    static bool FitsEntry(const char* entryName, u32 storedSize, u32 unpackedSize);
    // True when a texture file of these sides may be decoded.
    static bool AllowsTexture(const char* name, u32 width, u32 height);
    // True when a sound may decode to this many bytes of samples.
    static bool AllowsSoundSamples(const char* name, u64 sampleBytes);
};

} // namespace Corvane::EngineCore
