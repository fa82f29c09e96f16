#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {
class Buffer;
}

namespace Corvane::ClientCore {

// The 17-byte header of every frame of the binary multiplayer protocol: magic, kind letter,
// payload length, user and target. Every integer is little-endian, read and written byte by
// byte.
struct KWBINFrameHeader {
    using u8 = EngineCore::u8;
    using u16 = EngineCore::u16;
    using u32 = EngineCore::u32;

    static constexpr u32 kSize = 17;
    static constexpr u32 kMagicSize = 4;
    static constexpr const char* kMagicClient = "SMN3";
    static constexpr const char* kMagicServer = "SMS3";
    // Frames longer than this close their connection unless the manager sets another limit.
    static constexpr u32 kDefaultMaxPayload = 1u << 20;

    enum Kind : u8 {
        kMessage = 'M',
        kSceneMessage = 'B',
        kBroadcastMessage = 'C',
        kVoice = 'N',
        kSystem = 'S',
        kSystemToServer = 'T',
        kSystemToClient = 'Y',
    };

    enum Code : u32 {
        kEnterSession = 1,
        kLeaveSession = 2,
        kHello = 4,
        kUserScene = 16,
        kUserNoScene = 32,
        kDiffusionList = 64,
        kPing = 256,
        kPong = 512,
        kRefused = 1024,
        kIdentify = 4096,
        kIdentifyUser = 16384,
    };

    // The tail marker of assigned ids in Identify answers and version-1 Hello answers.
    static constexpr u8 kIdMarker = 0x55;
    static constexpr u8 kVersion = 2;

    enum class Find : u8 {
        kNone,       // no magic at or after the position
        kIncomplete, // a magic, but the frame's bytes have not all arrived
        kFrame,      // a whole frame
        kTooLarge,   // a magic whose payload length is above the limit
    };

    u32 start = 0; // position of the magic; bytes before it are garbage
    u8 kind = 0;
    u32 length = 0;
    u32 user = 0;
    u32 target = 0;

    u32 Payload() const { return start + kSize; }
    u32 End() const { return start + kSize + length; }
    bool IsSystem() const { return kind == kSystem || kind == kSystemToServer || kind == kSystemToClient; }

    // Finds the first frame of either magic at or after from. With kNone, bytes before the
    // returned garbage end can never start a frame and may be dropped; with kIncomplete, so
    // can the bytes before out.start.
    static Find FindNext(const u8* data, u32 size, u32 from, u32 maxPayload, KWBINFrameHeader& out,
                         u32* garbageEnd = nullptr);
    static bool IsMagicAt(const u8* data, u32 size, u32 position);

    // Appends magic, kind, length, user and target.
    static void Append(EngineCore::Buffer& out, const char* magic, u8 kind, u32 length, u32 user, u32 target);
    static void AppendU32(EngineCore::Buffer& out, u32 value);
    static void AppendU8(EngineCore::Buffer& out, u8 value);
    // Appends a frame: Buffer appends grow by the growth rule, so frames that arrive and leave
    // by the thousand do not copy their buffer once per frame.
    static bool AppendGrowing(EngineCore::Buffer& out, u32 size, const void* data);
    static u32 ReadU32(const u8* data) { return u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24; }
    static u16 ReadU16(const u8* data) { return u16(data[0] | data[1] << 8); }
    static void WriteU32(u8* data, u32 value)
    {
        data[0] = u8(value);
        data[1] = u8(value >> 8);
        data[2] = u8(value >> 16);
        data[3] = u8(value >> 24);
    }
};

} // namespace Corvane::ClientCore
