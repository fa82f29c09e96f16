/*
 * Stores animation keys in one byte buffer of fixed-size records, each a 32-bit frame number
 * followed by the value's floats, and looks up values between them. The key type fixes the record
 * size, so it has to be set before keys are added. Insertion keeps frames strictly ascending and
 * the loaders that copy records directly check for it, because the searches depend on that order.
 * Evaluation either indexes a baked curve directly or finds the two neighbouring keys and
 * interpolates. Loading and saving translate between these records and a file form that can shrink
 * frame numbers and rotations.
 */
#include "EngineCore/HighLevel/Animation/AnimCurve.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"

#include <cmath>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

constexpr f32 kEpsilon = 1e-6f;
constexpr u32 kMaxValueFloats = 4;

// Bytes of one packed value: rotations shrink to three 16-bit integers.
u32 PackedValueSize(u8 keyType, u8 packing)
{
    switch (keyType) {
    case AnimCurve::kKeyTypeVector3:
        return 12;
    case AnimCurve::kKeyTypeQuaternion:
        return (packing & (AnimCurve::kPackQuaternionMode0 | AnimCurve::kPackQuaternionMode1)) != 0 ? 6 : 16;
    case AnimCurve::kKeyTypeFloat:
        return 4;
    case AnimCurve::kKeyTypeVector2:
        return 8;
    case AnimCurve::kKeyTypeVector4:
        return 16;
    default:
        return 0;
    }
}

// The 8-bit flag is tested first and wins if both are set. With neither flag a frame takes its
// full four bytes.
u32 PackedFrameSize(u8 packing)
{
    if ((packing & AnimCurve::kPackFrame8) != 0)
        return 1;
    return (packing & AnimCurve::kPackFrame16) != 0 ? 2 : 4;
}

// Smallest-three packing of a rotation (the mode-1 form Quaternion::Decompress reads). The
// kept components are rounded to the nearest step rather than truncated: the decoding scale
// is a shade below the inverse of the encoding scale, so truncation would shift every
// rotation one step toward zero each time a clip is loaded and saved again.
void CompressRotation(const Quaternion& q, i16& a, i16& b, i16& c)
{
    const f32 components[4] = {q.x, q.y, q.z, q.w};
    const f32 ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
    // Ties fall through to a lower index, so one component is always chosen and no kept one is
    // larger in magnitude.
    u32 dropped = 0;
    if (aw > ax && aw > ay && aw > az)
        dropped = 3;
    else if (az > ax && az > ay)
        dropped = 2;
    else if (ay > ax)
        dropped = 1;
    // A unit rotation's three smaller components are at most about 0.7071 in magnitude, so
    // multiplying by 1.41421 spreads them over -1 to 1. When the dropped component is negative the
    // sign flips all kept ones: q and -q are the same rotation, so the dropped one can then be
    // taken as positive.
    const f32 factor = components[dropped] < 0.0f ? -1.41421f : 1.41421f;
    i16 kept[3] = {};
    for (u32 i = 0, k = 0; i < 4; ++i) {
        if (i == dropped)
            continue;
        f32 v = components[i] * factor;
        // NaN becomes 0 and the rest is clamped, so the product with 32767 fits in 16 bits.
        v = std::isnan(v) ? 0.0f : (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v));
        kept[k++] = static_cast<i16>(std::lrint(v * 32767.0f));
    }
    a = kept[0];
    // The dropped index travels in the lowest bits of b and c, which costs those two components
    // one bit of precision. Index 2, for z, sets the bit in b and clears it in c; index 3, for w,
    // sets both.
    b = static_cast<i16>((kept[1] & ~1) | static_cast<i16>(dropped >> 1));
    c = static_cast<i16>((kept[2] & ~1) | static_cast<i16>(dropped & 1));
}

// Gives 0 once the cursor is at or past the section's end, where a plain unsigned subtraction
// would wrap to a huge size.
u32 BytesLeftIn(const File& file, u32 sectionEnd)
{
    return sectionEnd > file.GetCursor() ? sectionEnd - file.GetCursor() : 0;
}

} // namespace

// Has key storage accounted under the animation memory category.
bool AnimCurve::KeyDataBuffer::AllocateData(u8*& out, u32 size)
{
    return TakeStorage(out, size, MemoryCategory::Animations);
}

// A record is 4 bytes of frame plus 4 per float, so a Vector3 key takes 4 + 12 = 16. Unknown types
// give 0, which other methods test for before they touch records.
u8 AnimCurve::GetStrideOf(u8 type)
{
    switch (type) {
    case kKeyTypeVector3:
        return 16;
    case kKeyTypeQuaternion:
        return 20;
    case kKeyTypeFloat:
        return 8;
    case kKeyTypeVector2:
        return 12;
    case kKeyTypeVector4:
        return 20;
    default:
        return 0;
    }
}

// Existing keys are not converted, so changing the type of a filled curve would make its bytes be
// read with the wrong record size. Load clears the data first for this reason.
void AnimCurve::SetKeyType(u8 type)
{
    keyType = type;
    keyStride = GetStrideOf(type);
}

// The caller promises one key for each frame from firstFrame to lastFrame, since a baked lookup
// turns a frame into a key index by subtraction alone. The range is not written by Save, and Load
// clears it.
void AnimCurve::SetBaked(u32 firstFrame, u32 lastFrame)
{
    flags |= kFlagBaked;
    firstBakedFrame = firstFrame;
    lastBakedFrame = lastFrame;
}

// The key type and record size stay, so keys of the same type can be added again straight away.
void AnimCurve::Clear()
{
    keyData.Reallocate(0);
    flags = 0;
    firstBakedFrame = lastBakedFrame = 0;
}

// A lookup outside the data reads the first key; null only without any key.
const u8* AnimCurve::KeyAt(u32 index) const
{
    const u32 count = GetKeyCount();
    if (count == 0)
        return nullptr;
    if (index >= count)
        index = 0;
    // The offset is computed in 64 bits so that a large index times the record size cannot wrap.
    return keyData.GetData() + u64(index) * keyStride;
}

// Copies the frame out of the byte buffer rather than casting the pointer. A curve without keys
// gives 0, which looks the same as a real key at frame 0.
u32 AnimCurve::GetKeyFrame(u32 index) const
{
    const u8* key = KeyAt(index);
    u32 frame = 0;
    if (key != nullptr)
        std::memcpy(&frame, key, sizeof(frame));
    return frame;
}

// The caller's array must have room for as many floats as the type has, four at most. Without any
// key these are set to zero.
void AnimCurve::ReadValue(u32 index, f32* values) const
{
    const u8* key = KeyAt(index);
    const u32 floats = ValueFloatCount();
    if (key != nullptr)
        std::memcpy(values, key + 4, floats * sizeof(f32));
    else
        std::memset(values, 0, floats * sizeof(f32));
}

bool AnimCurve::GetKeyValue(u32 index, Vector3& value) const
{
    // Only a wrong type or an empty curve fails. An index past the end still succeeds, with the
    // first key's value.
    if (keyType != kKeyTypeVector3 || GetKeyCount() == 0)
        return false;
    f32 v[3];
    ReadValue(index, v);
    value = Vector3(v[0], v[1], v[2]);
    return true;
}

bool AnimCurve::GetKeyValue(u32 index, Quaternion& value) const
{
    if (keyType != kKeyTypeQuaternion || GetKeyCount() == 0)
        return false;
    f32 v[4];
    ReadValue(index, v);
    value = Quaternion(v[0], v[1], v[2], v[3]);
    return true;
}

// Adding keys ----------------------------------------------------------------------------

bool AnimCurve::AddKey(u32 frame, f32 value)
{
    return keyType == kKeyTypeFloat && InsertKey(frame, &value);
}

bool AnimCurve::AddKey(u32 frame, const Vector2& value)
{
    const f32 v[2] = {value.x, value.y};
    return keyType == kKeyTypeVector2 && InsertKey(frame, v);
}

bool AnimCurve::AddKey(u32 frame, const Vector3& value)
{
    const f32 v[3] = {value.x, value.y, value.z};
    return keyType == kKeyTypeVector3 && InsertKey(frame, v);
}

bool AnimCurve::AddKey(u32 frame, const Vector4& value)
{
    const f32 v[4] = {value.x, value.y, value.z, value.w};
    return keyType == kKeyTypeVector4 && InsertKey(frame, v);
}

bool AnimCurve::AddKey(u32 frame, const Quaternion& value)
{
    if (keyType != kKeyTypeQuaternion)
        return false;
    Quaternion q = value;
    // A near-zero quaternion has no usable direction, so it is stored as given instead of being
    // divided by its tiny length.
    if (q.GetSquaredLength() > kEpsilon)
        q.Normalize();
    const f32 v[4] = {q.x, q.y, q.z, q.w};
    return InsertKey(frame, v);
}

// The position is searched on the integer frames, so that keys stay strictly ascending even
// where frames are too large to be told apart as floats.
bool AnimCurve::InsertKey(u32 frame, const f32* values)
{
    if (keyStride == 0)
        return false;
    // Finds the first key whose frame is not below the new one. With Vector3 keys at 10, 20 and
    // 30, frame 25 ends at lo = 2 and goes in at byte 32, before 30. Frame 20 ends at lo = 1,
    // matches that key and is refused, leaving the old value in place.
    u32 lo = 0;
    u32 hi = GetKeyCount();
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (GetKeyFrame(mid) < frame)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < GetKeyCount() && GetKeyFrame(lo) == frame)
        return false;
    u8 key[4 + kMaxValueFloats * sizeof(f32)];
    std::memcpy(key, &frame, sizeof(frame));
    std::memcpy(key + 4, values, ValueFloatCount() * sizeof(f32));
    if (!keyData.InsertDataAt(keyStride, key, lo * keyStride))
        return false;
    UpdateConstantFlag();
    return true;
}

// Searching and evaluating -------------------------------------------------------------

bool AnimCurve::FindKeys(f32 frame, u32& lo, u32& hi) const
{
    // On success kInvalidIndex marks a missing side: at or after the last key only lo is set, at
    // or before the first only hi. Strictly between keys both are set and adjacent.
    lo = hi = kInvalidIndex;
    const u32 count = GetKeyCount();
    if (count == 0)
        return false;
    if (frame >= static_cast<f32>(GetKeyFrame(count - 1))) {
        lo = count - 1;
        return true;
    }
    if (frame <= static_cast<f32>(GetKeyFrame(0))) {
        hi = 0;
        return true;
    }
    // The key at lo is never after the frame and hi is always beyond it, which the end checks
    // above make possible. With keys at 0, 10, 20 and 30 and frame 15, the pair goes from (0, 4)
    // to (0, 2) to (1, 2). As the last key lies beyond the frame, hi ends on a real key.
    lo = 0;
    hi = count;
    while (hi != lo + 1) {
        const u32 mid = (lo + hi) / 2;
        if (frame < static_cast<f32>(GetKeyFrame(mid)))
            hi = mid;
        else
            lo = mid;
    }
    return true;
}

u32 AnimCurve::BakedKeyIndex(f32 frame) const
{
    u32 n = 0;
    // This is the largest float below 2^32. Converting a float of 2^32 or more to u32 is
    // undefined, so large frames are pinned to the maximum first, while negative ones stay at 0.
    if (frame >= 4294967040.0f)
        n = 0xFFFFFFFFu;
    else if (frame > 0.0f)
        n = static_cast<u32>(frame);
    if (n <= firstBakedFrame)
        return 0;
    // The fraction is already cut off, so baked curves step from key to key without interpolation.
    // With a range of 10 to 20, frame 14.7 gives index 4 and frame 99 gives index 10.
    return (n < lastBakedFrame ? n : lastBakedFrame) - firstBakedFrame;
}

bool AnimCurve::Evaluate(f32 frame, Vector3& value) const
{
    if (keyType != kKeyTypeVector3 || GetKeyCount() == 0)
        return false;
    if (IsBaked())
        return GetKeyValue(BakedKeyIndex(frame), value);
    u32 lo, hi;
    if (!FindKeys(frame, lo, hi))
        return false;
    // Outside the keyed range the nearest end key is held; nothing is extrapolated.
    if (lo == kInvalidIndex)
        return GetKeyValue(hi, value);
    if (hi == kInvalidIndex)
        return GetKeyValue(lo, value);
    const f32 frameLo = static_cast<f32>(GetKeyFrame(lo));
    const f32 frameHi = static_cast<f32>(GetKeyFrame(hi));
    // Large neighbouring frames can become the same float, and the check then avoids dividing by
    // zero. For keys at 10 and 20, frame 15 gives t = 0.5.
    const f32 t = std::fabs(frameHi - frameLo) < kEpsilon ? 0.0f : (frame - frameLo) / (frameHi - frameLo);
    Vector3 a, b;
    GetKeyValue(lo, a);
    GetKeyValue(hi, b);
    value = a + (b - a) * t;
    return true;
}

bool AnimCurve::Evaluate(f32 frame, Quaternion& value) const
{
    if (keyType != kKeyTypeQuaternion || GetKeyCount() == 0)
        return false;
    if (IsBaked())
        return GetKeyValue(BakedKeyIndex(frame), value);
    u32 lo, hi;
    if (!FindKeys(frame, lo, hi))
        return false;
    if (lo == kInvalidIndex)
        return GetKeyValue(hi, value);
    if (hi == kInvalidIndex)
        return GetKeyValue(lo, value);
    const f32 frameLo = static_cast<f32>(GetKeyFrame(lo));
    const f32 frameHi = static_cast<f32>(GetKeyFrame(hi));
    const f32 t = std::fabs(frameHi - frameLo) < kEpsilon ? 0.0f : (frame - frameLo) / (frameHi - frameLo);
    Quaternion qLo, qHi;
    GetKeyValue(lo, qLo);
    GetKeyValue(hi, qHi);
    f32 c = qLo.Dot(qHi);
    // Negating one end keeps its rotation but makes the blend take the shorter way round.
    if (c < 0.0f) {
        qHi = -qHi;
        c = -c;
    }
    f32 a = 1.0f - t;
    f32 b = t;
    // Nearly equal rotations keep the linear weights, because the sine below would be close to
    // zero. The test also keeps a dot product rounded slightly above 1 away from acos.
    if (1.0f - c > kEpsilon) {
        const f32 theta = std::acos(c);
        const f32 sinTheta = std::sin(theta);
        a = std::sin((1.0f - t) * theta) / sinTheta;
        b = std::sin(t * theta) / sinTheta;
    }
    value = qLo * a + qHi * b;
    return true;
}

// Redundancy ---------------------------------------------------------------------------

bool AnimCurve::KeysEqual(u32 a, u32 b) const
{
    // Without the index check, KeyAt would quietly compare the first key in place of one past the
    // end.
    if (keyType < kKeyTypeVector3 || keyType > kKeyTypeVector4 || a >= GetKeyCount() || b >= GetKeyCount())
        return false;
    f32 va[kMaxValueFloats], vb[kMaxValueFloats];
    ReadValue(a, va);
    ReadValue(b, vb);
    for (u32 i = 0; i < ValueFloatCount(); ++i)
        if (!(std::fabs(va[i] - vb[i]) < kEpsilon))
            return false;
    return true;
}

// Looks at no more than two keys: a longer curve loses the flag even if all its values match,
// until RemoveRedundantKeys has shortened it.
void AnimCurve::UpdateConstantFlag()
{
    const u32 count = GetKeyCount();
    if (count == 1 || (count == 2 && KeysEqual(0, 1)))
        flags |= kFlagConstant;
    else
        flags &= static_cast<u16>(~kFlagConstant);
}

bool AnimCurve::RemoveRedundantKeys()
{
    if (GetKeyCount() <= 2) {
        UpdateConstantFlag();
        return true;
    }
    // One pass: a middle key goes when it equals the last key kept before it and the key after
    // it; the keys kept move down once each, in order.
    const u32 count = GetKeyCount();
    u8* keys = keyData.GetData();
    // Counts the keys kept so far, starting with the first, which always stays. For values A, A,
    // A, B at frames 0, 10, 20 and 30, the key at 10 goes and the one at 20 stays, so the hold
    // still ends at 20 rather than sliding from 0 to 30.
    u32 kept = 1;
    for (u32 i = 1; i + 1 < count; ++i) {
        // Comparing with the last kept key, not the direct neighbour, stops many tiny steps from
        // adding up to an unnoticed drift.
        if (KeysEqual(kept - 1, i) && KeysEqual(i + 1, i))
            continue;
        if (kept != i)
            std::memcpy(keys + u64(kept) * keyStride, keys + u64(i) * keyStride, keyStride);
        ++kept;
    }
    if (kept != count - 1)
        std::memcpy(keys + u64(kept) * keyStride, keys + u64(count - 1) * keyStride, keyStride);
    // The loop never counts the last key, hence the extra one.
    keyData.SetDataSize((kept + 1) * keyStride);
    UpdateConstantFlag();
    return true;
}

bool AnimCurve::Reserve(u32 keyCount)
{
    // The product is formed in 64 bits and rejected above the 32-bit limit, so an oversized count
    // cannot wrap into a small reservation.
    const u64 bytes = u64(keyCount) * keyStride;
    return bytes <= 0xFFFFFFFFu && keyData.Reserve(static_cast<u32>(bytes));
}

// Equal neighbouring frames fail too, matching the insertion's refusal of duplicates. Empty and
// single-key curves pass.
bool AnimCurve::KeysAscending() const
{
    for (u32 i = 1; i < GetKeyCount(); ++i)
        if (GetKeyFrame(i) <= GetKeyFrame(i - 1))
            return false;
    return true;
}

// Reading ------------------------------------------------------------------------------

bool AnimCurve::Load(File& file, u8 version)
{
    Clear();
    if (!file.BeginReadSection()) {
        file.EndReadSection();
        Log::Warning(LogCategory::LoadSave, "Animation curve record is missing or truncated");
        return false;
    }
    // Taken before anything is read from the section, while the cursor still stands at its start.
    // The loaders measure stored sizes against this end.
    const u32 sectionEnd = file.GetCursor() + file.GetCurrentSectionSize();
    u8 type = kKeyTypeNone;
    u32 storedSize = 0;
    // Five bytes are the least a record can hold: one for the type and four for the stored size.
    bool valid = file.GetCurrentSectionSize() >= 5 && file.ReadUInt8(type) && file.ReadUInt32(storedSize);
    SetKeyType(type);
    if (valid && storedSize > 0) {
        if (version < 4) {
            valid = LoadShortFrameKeys(file, storedSize, sectionEnd);
        } else {
            bool malformed = false;
            // False without malformed means the keys are not packed, so raw reading continues from
            // the current cursor. A packed record that fails sets malformed, which keeps its
            // remaining bytes from being read as raw keys.
            if (!LoadPackedKeys(file, version, storedSize, sectionEnd, malformed) && !malformed)
                valid = LoadRawKeys(file, storedSize, sectionEnd);
            valid = valid && !malformed;
        }
    }
    // Closed before the result is judged, so a bad record does not leave its section open.
    file.EndReadSection();
    if (!valid) {
        Clear();
        Log::Warning(LogCategory::LoadSave, "Malformed animation curve record");
        return false;
    }
    UpdateConstantFlag();
    return true;
}

// Files older than version 4 store 16-bit frames; in memory every frame is 32 bits.
bool AnimCurve::LoadShortFrameKeys(File& file, u32 storedSize, u32 sectionEnd)
{
    if (keyStride < 4)
        return true;
    // A two-byte frame makes each stored key two bytes shorter than in memory: 14 instead of 16
    // for Vector3, so 140 stored bytes hold 10 keys.
    const u32 fileKeySize = keyStride - 2u;
    const u32 count = storedSize / fileKeySize;
    if (u64(count) * fileKeySize > BytesLeftIn(file, sectionEnd) || !Reserve(count))
        return false;
    u8 key[4 + kMaxValueFloats * sizeof(f32)];
    for (u32 i = 0; i < count; ++i) {
        u16 frame16 = 0;
        if (!file.ReadUInt16(frame16) || !file.ReadData(key + 4, keyStride - 4u, 1))
            return false;
        const u32 frame = frame16;
        std::memcpy(key, &frame, sizeof(frame));
        if (!keyData.AddData(keyStride, key))
            return false;
    }
    return KeysAscending();
}

bool AnimCurve::LoadRawKeys(File& file, u32 storedSize, u32 sectionEnd)
{
    if (storedSize > BytesLeftIn(file, sectionEnd))
        return false;
    // Keys of an unknown type cannot be held; the section end skips them.
    if (keyStride == 0)
        return true;
    // Raw keys have the same layout in the file as in memory, so the size must be a whole number
    // of records and one read fills the buffer.
    if (storedSize % keyStride != 0 || !keyData.Reserve(storedSize) || !keyData.SetDataSize(storedSize))
        return false;
    return file.ReadData(keyData.GetData(), storedSize, 1) && KeysAscending();
}

bool AnimCurve::LoadPackedKeys(File& file, u8 version, u32 storedSize, u32 sectionEnd, bool& malformed)
{
    malformed = false;
    // Earlier versions have no packing byte; reading one would swallow the first byte of their key
    // data.
    if (version < 6)
        return false;
    u8 packing = 0;
    if (!file.ReadUInt8(packing)) {
        malformed = true;
        return false;
    }
    // A zero byte announces raw keys, and it has been consumed by now, so the raw loader starts
    // exactly on the first key.
    if (packing == 0)
        return false;
    const u32 frameSize = PackedFrameSize(packing);
    const u32 valueSize = PackedValueSize(keyType, packing);
    if (valueSize == 0)
        return true;
    const u32 count = storedSize / (frameSize + valueSize);
    // The size is checked against the section before memory is reserved, so a corrupt size cannot
    // ask for more keys than the file could contain.
    if (u64(count) * (frameSize + valueSize) > BytesLeftIn(file, sectionEnd) || !Reserve(count)) {
        malformed = true;
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        if (!ReadPackedKey(file, packing, frameSize)) {
            malformed = true;
            return false;
        }
    }
    return true;
}

bool AnimCurve::ReadPackedKey(File& file, u8 packing, u32 frameSize)
{
    u32 frame = 0;
    bool read = true;
    if (frameSize == 1) {
        u8 value = 0;
        read = file.ReadUInt8(value);
        frame = value;
    } else if (frameSize == 2) {
        u16 value = 0;
        read = file.ReadUInt16(value);
        frame = value;
    } else {
        read = file.ReadUInt32(frame);
    }
    if (keyType == kKeyTypeQuaternion && (packing & (kPackQuaternionMode0 | kPackQuaternionMode1)) != 0) {
        i16 a = 0, b = 0, c = 0;
        read = read && file.ReadInt16(a) && file.ReadInt16(b) && file.ReadInt16(c);
        Quaternion q;
        // Mode 0 takes precedence if both mode flags are set.
        q.Decompress(a, b, c, (packing & kPackQuaternionMode0) != 0 ? 0 : 1);
        // Going through AddKey normalizes the rotation again after the loss of precision and puts
        // the key in frame order.
        if (read)
            AddKey(frame, q);
        return read;
    }
    f32 values[kMaxValueFloats] = {};
    const u32 floats = ValueFloatCount();
    for (u32 i = 0; i < floats && read; ++i)
        read = file.ReadFloat(values[i]);
    if (!read)
        return false;
    // Keys repeating a frame are refused by the insertion, as keys added in code would be.
    switch (keyType) {
    case kKeyTypeVector3:
        AddKey(frame, Vector3(values[0], values[1], values[2]));
        break;
    case kKeyTypeQuaternion:
        AddKey(frame, Quaternion(values[0], values[1], values[2], values[3]));
        break;
    default:
        InsertKey(frame, values);
        break;
    }
    return true;
}

// Writing ------------------------------------------------------------------------------

bool AnimCurve::Save(File& file, bool pack) const
{
    bool written = file.BeginWriteSection() && file.WriteUInt8(keyType);
    // The packed form writes its own size and packing byte. An empty curve takes the raw branch
    // and writes size 0 with no packing byte, which fits Load, as it reads nothing more for a zero
    // size.
    if (!(pack && SavePackedKeys(file))) {
        const u32 size = keyData.GetLength();
        written = written && file.WriteUInt32(size);
        if (size > 0)
            written = written && file.WriteUInt8(0) && file.WriteData(keyData.GetData(), size, 1);
    }
    // EndWriteSection comes first in the condition so that the section is closed even after a
    // failed write.
    return file.EndWriteSection() && written;
}

bool AnimCurve::SavePackedKeys(File& file) const
{
    const u32 count = GetKeyCount();
    if (count == 0 || keyStride == 0)
        return false;
    // Frames ascend, so the last one is the largest and its width suits every key.
    const u32 lastFrame = GetKeyFrame(count - 1);
    u8 packing = 0;
    if (lastFrame < 256)
        packing |= kPackFrame8;
    else if (lastFrame < 65536)
        packing |= kPackFrame16;
    if (keyType == kKeyTypeQuaternion)
        packing |= kPackQuaternionMode1;
    else if (lastFrame > 65535)
        return false;
    const u32 frameSize = PackedFrameSize(packing);
    const u32 valueSize = PackedValueSize(keyType, packing);
    // The size counts packed bytes, not bytes in memory. A hundred rotation keys ending at frame
    // 99 take (1 + 6) * 100 = 700 bytes instead of 2000.
    bool written = file.WriteUInt32((frameSize + valueSize) * count) && file.WriteUInt8(packing);
    for (u32 i = 0; i < count && written; ++i)
        written = WritePackedKey(file, i, frameSize);
    return written;
}

bool AnimCurve::WritePackedKey(File& file, u32 index, u32 frameSize) const
{
    const u32 frame = GetKeyFrame(index);
    bool written;
    // The narrowing casts lose nothing, because frameSize was chosen from the curve's largest
    // frame.
    if (frameSize == 1)
        written = file.WriteUInt8(static_cast<u8>(frame));
    else if (frameSize == 2)
        written = file.WriteUInt16(static_cast<u16>(frame));
    else
        written = file.WriteUInt32(frame);
    f32 values[kMaxValueFloats];
    ReadValue(index, values);
    // Rotations are always compressed here, in line with the mode-1 flag that SavePackedKeys sets
    // for this type.
    if (keyType == kKeyTypeQuaternion) {
        i16 a, b, c;
        CompressRotation(Quaternion(values[0], values[1], values[2], values[3]), a, b, c);
        return written && file.WriteInt16(a) && file.WriteInt16(b) && file.WriteInt16(c);
    }
    for (u32 i = 0; i < ValueFloatCount() && written; ++i)
        written = file.WriteFloat(values[i]);
    return written;
}

} // namespace Corvane::EngineCore
