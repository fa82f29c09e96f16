#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
struct Quaternion;
struct Vector2;
struct Vector3;
struct Vector4;

// Key frames of one animated value, stored back to back in one buffer: each key is a u32
// frame followed by the value's floats, in strictly ascending frame order. Answers value
// queries at fractional frames (linear for vectors, spherical for quaternions), or in constant
// time once baked to one key per whole frame.
class AnimCurve {
public:
    enum KeyType : u8 {
        kKeyTypeNone = 0,
        kKeyTypeVector3 = 1,
        kKeyTypeQuaternion = 2,
        kKeyTypeFloat = 3,
        kKeyTypeVector2 = 4,
        kKeyTypeVector4 = 5,
    };

    static constexpr u16 kFlagConstant = 0x1;
    static constexpr u16 kFlagBaked = 0x2;

    // Packing flags byte of the curve record.
    static constexpr u8 kPackFrame8 = 0x1;
    static constexpr u8 kPackFrame16 = 0x2;
    static constexpr u8 kPackQuaternionMode0 = 0x4;
    static constexpr u8 kPackQuaternionMode1 = 0x8;

    // The key bytes, allocated in the animations memory category.
    class KeyDataBuffer : public Buffer {
    public:
        KeyDataBuffer() = default;
        KeyDataBuffer(const KeyDataBuffer& other) : Buffer() { Copy(other); }
        KeyDataBuffer& operator=(const KeyDataBuffer& other)
        {
            Copy(other);
            return *this;
        }

    protected:
        bool AllocateData(u8*& out, u32 size) override;
    };

    AnimCurve() = default;
    ~AnimCurve() = default;

    static u8 GetStrideOf(u8 keyType);

    void SetKeyType(u8 keyType);
    u8 GetKeyType() const { return keyType; }
    u8 GetKeyStride() const { return keyStride; }
    u16 GetFlags() const { return flags; }
    bool IsConstant() const { return (flags & kFlagConstant) != 0; }
    bool IsBaked() const { return (flags & kFlagBaked) != 0; }
    void SetBaked(u32 firstFrame, u32 lastFrame);
    u32 GetFirstBakedFrame() const { return firstBakedFrame; }
    u32 GetLastBakedFrame() const { return lastBakedFrame; }

    u32 GetKeyCount() const { return keyStride != 0 ? keyData.GetLength() / keyStride : 0; }
    u32 GetKeyFrame(u32 index) const;
    u32 GetDataSize() const { return keyData.GetLength(); }
    const KeyDataBuffer& GetKeyData() const { return keyData; }

    bool AddKey(u32 frame, f32 value);
    bool AddKey(u32 frame, const Vector2& value);
    bool AddKey(u32 frame, const Vector3& value);
    bool AddKey(u32 frame, const Vector4& value);
    bool AddKey(u32 frame, const Quaternion& value);

    // Value of one key; false when the key type is not the value's kind or there is no key.
    bool GetKeyValue(u32 index, Vector3& value) const;
    bool GetKeyValue(u32 index, Quaternion& value) const;

    // lo and hi bracket the frame (0xFFFFFFFF for "none"); false without keys.
    bool FindKeys(f32 frame, u32& lo, u32& hi) const;
    bool Evaluate(f32 frame, Vector3& value) const;
    bool Evaluate(f32 frame, Quaternion& value) const;

    bool KeysEqual(u32 a, u32 b) const;
    void UpdateConstantFlag();
    bool RemoveRedundantKeys();
    bool Reserve(u32 keyCount);
    void Clear();

    bool Load(File& file, u8 version);
    bool Save(File& file, bool pack) const;
    // False when the keys are not packed (raw keys follow); malformed tells a broken record.
    bool LoadPackedKeys(File& file, u8 version, u32 storedSize, u32 sectionEnd, bool& malformed);
    bool SavePackedKeys(File& file) const;

private:
    const u8* KeyAt(u32 index) const;
    u32 ValueFloatCount() const { return keyStride > 4 ? (keyStride - 4u) / 4u : 0; }
    bool InsertKey(u32 frame, const f32* values);
    void ReadValue(u32 index, f32* values) const;
    bool IsBakedLookup() const;
    u32 BakedKeyIndex(f32 frame) const;
    bool LoadShortFrameKeys(File& file, u32 storedSize, u32 sectionEnd);
    bool LoadRawKeys(File& file, u32 storedSize, u32 sectionEnd);
    bool KeysAscending() const;
    bool ReadPackedKey(File& file, u8 packing, u32 frameSize);
    bool WritePackedKey(File& file, u32 index, u32 frameSize) const;

    u16 flags = 0;
    u8 keyType = kKeyTypeNone;
    u8 keyStride = 0;
    KeyDataBuffer keyData;
    u32 firstBakedFrame = 0;
    u32 lastBakedFrame = 0;
};

} // namespace Corvane::EngineCore
