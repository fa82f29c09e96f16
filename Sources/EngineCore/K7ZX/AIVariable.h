#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore::K7ZX {

// The 16-byte script value exchanged with native code: a type byte at offset 0 and an 8-byte
// payload at offset 8 (a float in its first four bytes, a text pointer, a boolean byte or a
// handle index). Native code lays it out byte for byte, so its shape is fixed.
struct AIVariable {
    enum Type : u8 {
        kTypeNil = 0,
        kTypeNumber = 1,
        kTypeString = 2,
        kTypeBoolean = 3,
        kTypeHandle = 0x80,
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
};

static_assert(sizeof(AIVariable) == 16, "native script values are 16 bytes");

} // namespace Corvane::EngineCore::K7ZX
