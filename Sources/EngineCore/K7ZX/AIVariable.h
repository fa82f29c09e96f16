#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstddef>

namespace Corvane::EngineCore::K7ZX {

// The 16-byte script value exchanged with native code: a type byte at offset 0 and an 8-byte
// payload at offset 8 (a float in its first four bytes, a text pointer, a boolean byte or a
// handle index). Native code lays it out byte for byte, so its shape is fixed. Writers clear
// the payload but leave the reserved bytes as they were.
struct AIVariable {
    enum Type : u8 {
        kTypeNil = 0,
        kTypeNumber = 1,
        kTypeString = 2,
        kTypeBoolean = 3,
        kTypeHandle = 0x80,
    };

    // The process-wide block that holds every text the engine hands to native code. It is
    // emptied when the outermost AI call begins, so those texts stay valid until then. Blocks
    // follow each other byte for byte; the pool never shrinks. Main thread only.
    class StringPool {
    public:
        // Makes the pool at least size bytes and empties it; false (pool left empty) when the
        // block cannot be allocated.
        static bool Reset(u32 size);
        // size bytes, or null (logged) when they do not fit.
        static char* Allocate(u32 size);
        static const char* CopyString(const char* text);
        // count bytes of which the last becomes the NUL: count - 1 bytes of data survive.
        static const char* CopyBytes(u32 count, const void* data);
        static u32 GetUsed();
        static u32 GetCapacity();
        // Gives the block back (process end, tests).
        static void Release();
    };

    u8 type = kTypeNil;
    u8 reserved[7] = {};
    union {
        u64 bits;
        f32 number;
        const char* string;
        u8 boolean;
        u32 handle;
    } value{};

    // Argument rules of native functions.
    f32 ToNumber() const;
    // A number, or a text that ToNumber reads whole.
    bool IsNumeric() const;
    // Texts are borrowed; numbers print into 32 bytes of the pool; other types give null.
    const char* ToString() const;
    bool ToBoolean() const;
    // Integer parameters: truncated toward zero and saturated; NaN gives 0.
    u32 ToUnsignedInteger() const;
    i32 ToSignedInteger() const;

    void SetNil()
    {
        type = kTypeNil;
        value.bits = 0;
    }
    void SetNumber(f32 number)
    {
        SetNil();
        type = kTypeNumber;
        value.number = number;
    }
    // Stores the pointer itself: the caller keeps the text alive (the client's handlers).
    void SetString(const char* text)
    {
        SetNil();
        type = kTypeString;
        value.string = text;
    }
    void SetBoolean(bool on)
    {
        SetNil();
        type = kTypeBoolean;
        value.boolean = on ? 1 : 0;
    }
    void SetHandleIndex(u32 index)
    {
        SetNil();
        type = kTypeHandle;
        value.handle = index;
    }

    // Result writers of native functions: the text is copied into the pool (null pointer when
    // it is full); the handle is appended to the current game's handle table.
    static void SetString(AIVariable& record, const char* text);
    static void SetHandle(AIVariable& record, u32 kind, void* pointer);
};

// The plug-in SDK header lays the record out the same way.
static_assert(sizeof(AIVariable) == 16 && alignof(AIVariable) == 8, "native script values are 16 bytes");
static_assert(offsetof(AIVariable, type) == 0 && offsetof(AIVariable, value) == 8, "native script value layout");

} // namespace Corvane::EngineCore::K7ZX
