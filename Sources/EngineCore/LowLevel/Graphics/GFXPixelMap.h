#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

#include <atomic>

namespace Corvane::EngineCore {

class Buffer;
class GFXTexture;

// An image that game code edits pixel by pixel on the CPU, shown through a texture kept in step
// at each unlock with upload. Pixels are 4 bytes, red first (as a little-endian u32:
// A << 24 | B << 16 | G << 8 | R); pixel (x, y) is element x + y × width, row 0 the bottom row.
// Colours given as GFXColor (R << 24 | G << 16 | B << 8 | A) are byte-reversed into that order.
class GFXPixelMap : public Resource {
public:
    static constexpr u32 kPixelFormatR8G8B8A8 = 3;
    static constexpr u32 kPixelFormatB8G8R8A8 = 5;
    enum PenMode : u8 { kPenModeNone = 0, kPenModeSolid = 1, kPenModeBrush = 2 };
    enum FillMode : u8 { kFillModeNone = 0, kFillModeSolid = 1, kFillModeBrush = 2 };
    enum BlendMode : u8 { kBlendModeDecal = 0, kBlendModeReplace = 1 };
    static constexpr u8 kNewestVersion = 1;
    // The most pixels one brush line or one brush outline (all its sides together) may write,
    // about half a second of a frame: a longer one draws nothing and logs one line.
    static constexpr u64 kMaxBrushLineWrites = u64(1) << 26;

    // A small image drawn at points, along lines and as a tiled fill; its origin pixel lands on
    // the point drawn.
    struct Brush {
        u16 width = 0, height = 0;
        u16 originX = 0, originY = 0;
        Array<u32, MemoryCategory::Textures> pixels;
    };

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXPixelMap();
    ~GFXPixelMap() override;
    void Release() override;

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // Sides are brought into [8, the device's maximum]; a new size loses the pixels (cleared).
    // Refused (false) when the game's pixel maps would pass their byte budget (GameLimits).
    bool Resize(u32 newWidth, u32 newHeight);
    // The pixels' bytes of this map, and of every map and brush alive.
    u64 GetPixelBytes() const { return u64(width) * height * sizeof(u32); }
    static u64 GetHeldBytes() { return heldBytes.load(std::memory_order_relaxed); }
    // Whether this map may become newWidth x newHeight within the budget, which its brushes and
    // every other map's pixels and brushes share.
    bool FitsBudget(u32 newWidth, u32 newHeight) const;
    bool SetPixelFormat(u32 format);
    bool Lock();
    void Unlock(bool upload);
    bool IsLocked() const { return (stateFlags & kLocked) != 0; }
    void UploadDirtyRect();
    void CopyPixels(const u32* source);
    void CopyPixelsRect(const u32* source, u32 sourceWidth, u32 sourceHeight);

    // Writes the map as a TGA or JPEG file into the client cache, where a loaded texture of that
    // name is reloaded from it.
    bool SaveToTexture(const String& fileName);
    bool EncodeTGA(Buffer& buffer);
    bool EncodeJPG(Buffer& buffer);

    // Drawing: nothing happens unless the map is locked. Coordinates beyond the map are lowered
    // to its last column or row; SetPixel outside the map is ignored.
    void WritePixel(u32 index, u32 pixel);
    void SetPixel(u32 x, u32 y, u32 colour);
    void Clear(u32 colour);
    void DrawPoint(u32 x, u32 y);
    // `shouldStop` (a quit request), when given, is asked between the stamps of a brush pen and
    // stops the drawing there.
    void DrawLine(u32 x1, u32 y1, u32 x2, u32 y2, bool (*shouldStop)() = nullptr);
    void DrawRectangle(u32 x1, u32 y1, u32 x2, u32 y2, bool (*shouldStop)() = nullptr);
    void DrawBrush(u32 x, u32 y, const Brush& brush);

    // Brushes: these work whether or not the map is locked. A brush's pixels count against the
    // pixel maps' budget: one that would pass it is not made (null, false), with a log line.
    Brush* CreateBrush(const String& brushName, u32 brushWidth, u32 brushHeight);
    bool CreateBrushFromRectangle(const String& brushName, u32 x1, u32 y1, u32 x2, u32 y2);
    // The texture name stays inside the textures folder: absolute names and ".." steps are refused.
    // The decode's memory is taken from the game budget first; `shouldStop` (a quit request),
    // when given, is asked before the decode and while a JPEG decodes, and stops it (false).
    bool CreateBrushFromTexture(const String& brushName, const String& textureName, bool (*shouldStop)() = nullptr);
    void DestroyBrush(const String& brushName);
    void SetBrushOrigin(const String& brushName, u32 x, u32 y);
    Brush* FindBrush(const String& brushName) { return brushes.Find(brushName); }
    u32 GetBrushCount() const { return brushes.GetCount(); }

    static u32 ToPixelOrder(u32 colour) { return __builtin_bswap32(colour); }

    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }
    u32 GetPixelFormat() const { return pixelFormat; }
    u32 GetMapFlags() const { return mapFlags; }
    void SetMapFlags(u32 value) { mapFlags = value; }
    GFXTexture* GetTexture() const { return texture; }
    u32* GetPixels() { return pixels.GetItems(); }
    const u32* GetPixels() const { return pixels.GetItems(); }
    u32 GetPixel(u32 x, u32 y) const { return x < width && y < height ? pixels[x + y * width] : 0; }
    // The dirty rectangle, x1 and y1 exclusive.
    void GetDirtyRect(u32& x0, u32& y0, u32& x1, u32& y1) const { x0 = dirtyX0, y0 = dirtyY0, x1 = dirtyX1, y1 = dirtyY1; }
    u8 GetSwapFlags() const { return stateFlags & (kSwapRedBlue | kSwapBGRA); }

    // Set directly by the script and native packages.
    u8 penMode = kPenModeSolid;
    u8 fillMode = kFillModeNone;
    u8 blendMode = kBlendModeDecal;
    u32 penColour = 0xFFFFFFFFu;
    u32 fillColour = 0xFFFFFFFFu;
    String penBrushName;
    String fillBrushName;

private:
    static constexpr u8 kSwapRedBlue = 0x1;
    static constexpr u8 kSwapBGRA = 0x2;
    static constexpr u8 kLocked = 0x4;

    bool TextureMatches() const;
    void ExtendDirty(u32 x0, u32 y0, u32 x1, u32 y1);
    void DrawPointSolid(u32 x, u32 y);
    void DrawLineSolid(u32 x1, u32 y1, u32 x2, u32 y2);
    void DrawLineBrush(u32 x1, u32 y1, u32 x2, u32 y2, bool (*shouldStop)());
    // The pen's brush stamped along the sides (x[i], y[i]) to (x[i + 1], y[i + 1]), coordinates
    // inside the map, all sides or none: past kMaxBrushLineWrites in all it logs one line.
    void DrawBrushSides(const u32* x, const u32* y, u32 sides, const char* shape, bool (*shouldStop)());
    // The pixels one stamp of the brush at (x, y) writes inside the map.
    u64 BrushWrites(u32 x, u32 y, const Brush& brush) const;
    template <typename Plot>
    void StepLine(u32 x1, u32 y1, u32 x2, u32 y2, Plot plot);
    bool FillBrushFromImage(const String& brushName, const String& basePath, bool (*shouldStop)());
    // Whether the brush of that name may hold brushWidth x brushHeight pixels within the budget
    // (what it holds now is given back first); logs a refusal.
    bool BrushFitsBudget(const String& brushName, u32 brushWidth, u32 brushHeight);
    static u64 GetBrushBytes(const Brush& brush) { return u64(brush.pixels.GetCount()) * sizeof(u32); }

public:
    // What a brush's entry holds beside its pixels: the record, the key's record and text, and the
    // table's slot for it (the game budget's "Pixel map brush entry").
    static u64 GetBrushEntryBytes(const String& brushName)
    {
        return sizeof(Brush) + sizeof(String) + brushName.GetLength() + 1 + kBrushSlotBytes;
    }
    // What the driver keeps for a map's texture beside its pixels (its object, storage record and
    // framebuffer state), held while the map lives: 112,000 maps resized to 8x8 held about
    // 2,625 bytes each more than unsized ones under the player's software renderer, 512 of them
    // the map's pixels and the texture's, which are counted by themselves.
    static constexpr u64 kDriverBytesPerTexture = 2112;
    // The bytes the texture of a map of that size holds in the driver (it counts them itself).
    static u64 GetDriverTextureBytes(u32 textureWidth, u32 textureHeight)
    {
        return u64(textureWidth) * textureHeight * sizeof(u32);
    }

private:
    static constexpr u64 kBrushSlotBytes = 16;

    u32 mapFlags = 0;
    u32 pixelFormat = kPixelFormatR8G8B8A8;
    u16 width = 0;
    u16 height = 0;
    GFXTexture* texture = nullptr;
    Array<u32, MemoryCategory::Textures> pixels;
    static std::atomic<u64> heldBytes;
    u16 dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
    u8 stateFlags = 0;
    StringHashTable<Brush, MemoryCategory::Textures> brushes;
    Array<u32, MemoryCategory::Textures> conversion;
    // The brushes' entries (GetBrushEntryBytes each) and what the driver keeps for the texture
    // (kDriverBytesPerTexture), each taken before what it counts is made.
    GameBudgetShare brushEntryShare;
    GameBudgetShare driverShare;
};

} // namespace Corvane::EngineCore
