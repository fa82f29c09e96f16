/*
 * Checks the animation curve by itself, without a clip or a kernel: adding keys, evaluating them,
 * dropping redundant ones, baking, and the stored record in its versions. A curve needs its key
 * type before its first key, because AddKey refuses keys of another kind. Records are built by
 * hand or taken from Save, then handed to Load through a ScratchFile together with the version
 * that selects their layout. The quaternion compression that stored rotations rely on is tested
 * directly as well.
 */
#include "AnimClipTestsSupport.h"

#include "EngineCore/HighLevel/Animation/AnimCurve.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Maths/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Corvane::EngineCore;
using namespace AnimTestsSupport;

namespace {

AnimCurve VectorCurve(std::initializer_list<std::pair<u32, Vector3>> keys)
{
    // The type is set before the keys, which would be refused otherwise. AddKey's result is
    // dropped, so a repeated frame in the list would go missing without notice.
    AnimCurve curve;
    curve.SetKeyType(AnimCurve::kKeyTypeVector3);
    for (const auto& [frame, value] : keys)
        curve.AddKey(frame, value);
    return curve;
}

Quaternion AboutY(f32 radians)
{
    // A unit quaternion holds the sine and cosine of half the angle, so halving the angle passed
    // in gives the expected midpoint of a rotation from identity.
    return Quaternion(0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2));
}

void ExpectNear(const Quaternion& a, const Quaternion& b, f32 tolerance)
{
    // Compares component by component, so q and -q differ here although they are the same
    // rotation. Callers settle the sign first.
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

std::vector<u32> Frames(const AnimCurve& curve)
{
    std::vector<u32> frames;
    for (u32 i = 0; i < curve.GetKeyCount(); ++i)
        frames.push_back(curve.GetKeyFrame(i));
    return frames;
}

} // namespace

TEST(AnimCurve, VectorKeysInterpolateLinearlyAndHoldOutsideTheirRange)
{
    const AnimCurve curve = VectorCurve({{0, Vector3(0, 0, 0)}, {10, Vector3(10, 0, 0)}});
    // Frame 2.5 lies a quarter of the way along and gives 2.5. Frames -3 and 12 lie outside the
    // keys and give the first and last value instead of running on along the line.
    const struct {
        f32 frame;
        f32 x;
    } cases[] = {{2.5f, 2.5f}, {-3.0f, 0.0f}, {12.0f, 10.0f}, {0.0f, 0.0f}, {10.0f, 10.0f}};
    for (const auto& c : cases) {
        Vector3 v;
        ASSERT_TRUE(curve.Evaluate(c.frame, v)) << c.frame;
        EXPECT_EQ(v, Vector3(c.x, 0, 0)) << c.frame;
    }
    Quaternion q;
    // The output type must match the key type. A mismatch returns false, as does a curve with no
    // keys.
    EXPECT_FALSE(curve.Evaluate(1.0f, q));
    AnimCurve empty;
    empty.SetKeyType(AnimCurve::kKeyTypeVector3);
    Vector3 v;
    EXPECT_FALSE(empty.Evaluate(1.0f, v));
}

TEST(AnimCurve, RotationsTakeTheShortestArc)
{
    AnimCurve plain, negated;
    plain.SetKeyType(AnimCurve::kKeyTypeQuaternion);
    negated.SetKeyType(AnimCurve::kKeyTypeQuaternion);
    plain.AddKey(0, Quaternion());
    negated.AddKey(0, Quaternion());
    plain.AddKey(10, AboutY(1.5f));
    // The negated key is the same rotation with its sign flipped. Blending towards it without
    // flipping it back would go the long way round and miss the 0.75 midpoint.
    negated.AddKey(10, -AboutY(1.5f));
    Quaternion a, b;
    ASSERT_TRUE(plain.Evaluate(5.0f, a));
    ASSERT_TRUE(negated.Evaluate(5.0f, b));
    ExpectNear(a, AboutY(0.75f), 1e-5f);
    ExpectNear(b, AboutY(0.75f), 1e-5f);
}

TEST(AnimCurve, KeysStaySortedAndRepeatsOrWrongKindsAreRefused)
{
    AnimCurve curve;
    curve.SetKeyType(AnimCurve::kKeyTypeVector3);
    // Added as 5, 1, 3 and stored as 1, 3, 5.
    EXPECT_TRUE(curve.AddKey(5, Vector3(5, 0, 0)));
    EXPECT_TRUE(curve.AddKey(1, Vector3(1, 0, 0)));
    EXPECT_TRUE(curve.AddKey(3, Vector3(3, 0, 0)));
    // The frame is taken, so the key is refused and the first value stays, as reading index 1
    // shows below.
    EXPECT_FALSE(curve.AddKey(3, Vector3(9, 9, 9)));
    EXPECT_FALSE(curve.AddKey(7, Quaternion()));
    EXPECT_FALSE(curve.AddKey(7, 1.0f));
    EXPECT_EQ(Frames(curve), (std::vector<u32>{1, 3, 5}));
    Vector3 v;
    curve.GetKeyValue(1, v);
    EXPECT_EQ(v, Vector3(3, 0, 0));

    AnimCurve rotations;
    rotations.SetKeyType(AnimCurve::kKeyTypeQuaternion);
    // Rotations are normalized as they are added: a w of 2 is read back as 1.
    rotations.AddKey(0, Quaternion(0, 0, 0, 2));
    Quaternion q;
    rotations.GetKeyValue(0, q);
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));

    AnimCurve none;
    // With no key type set there is nothing a key could match, so it is refused.
    EXPECT_FALSE(none.AddKey(0, Vector3()));
    EXPECT_EQ(none.GetKeyCount(), 0u);
}

TEST(AnimCurve, ConstantFlagAndRedundantKeys)
{
    const Vector3 a(1, 2, 3);
    AnimCurve equal = VectorCurve({{0, a}, {1, a}, {2, a}, {3, a}});
    // Four equal keys do not count as constant until the redundant ones are gone. Frames 0 and 3
    // remain, and two equal keys do count.
    EXPECT_FALSE(equal.IsConstant());
    equal.RemoveRedundantKeys();
    EXPECT_EQ(Frames(equal), (std::vector<u32>{0, 3}));
    EXPECT_TRUE(equal.IsConstant());

    AnimCurve run = VectorCurve({{0, Vector3()}, {1, a}, {2, a}, {3, a}, {4, Vector3()}});
    run.RemoveRedundantKeys();
    // Both ends of the equal run stay. Dropping frame 3 as well would make the value slide from
    // frame 1 to frame 4 instead of holding until 3.
    EXPECT_EQ(Frames(run), (std::vector<u32>{0, 1, 3, 4}));
    EXPECT_FALSE(run.IsConstant());

    // A slow drift: each key is within the tolerance of the next, but a key goes only when it
    // is within it of the last key kept.
    const f32 step = 0.6e-6f; // the curve's tolerance is 1e-6
    AnimCurve drift = VectorCurve({{0, Vector3()}, {1, Vector3(step, 0, 0)}, {2, Vector3(2 * step, 0, 0)},
                                   {3, Vector3(3 * step, 0, 0)}, {4, Vector3(3 * step, 0, 0)}});
    // Traced in units of 1e-6, the values are 0, 0.6, 1.2, 1.8, 1.8. Frame 1 is 0.6 from frame 0
    // and goes, frame 2 is 1.2 from frame 0 and stays, frame 3 is 0.6 from frame 2 and goes, and
    // frame 4 stays as the last key.
    drift.RemoveRedundantKeys();
    EXPECT_EQ(Frames(drift), (std::vector<u32>{0, 2, 4}));

    EXPECT_TRUE(VectorCurve({{4, a}}).IsConstant());
    EXPECT_FALSE(VectorCurve({{0, a}, {1, Vector3()}}).IsConstant());
}

TEST(AnimCurve, BakedCurveReadsTheWholeFrameBelow)
{
    AnimCurve curve;
    curve.SetKeyType(AnimCurve::kKeyTypeVector3);
    // A baked curve holds one key for every frame of its range. The value equals the frame here,
    // so a result tells which key was read.
    for (u32 frame = 10; frame <= 20; ++frame)
        curve.AddKey(frame, Vector3(static_cast<f32>(frame), 0, 0));
    curve.SetBaked(10, 20);
    // The cursor is held within 10 to 20 and then cut to a whole frame: 15.7 reads 15, -5 reads 10
    // and 99 reads 20.
    const struct {
        f32 cursor;
        f32 x;
    } cases[] = {{0.0f, 10}, {-5.0f, 10}, {10.99f, 10}, {11.0f, 11}, {15.7f, 15}, {20.0f, 20}, {99.0f, 20}};
    for (const auto& c : cases) {
        Vector3 v;
        ASSERT_TRUE(curve.Evaluate(c.cursor, v));
        EXPECT_EQ(v.x, c.x) << c.cursor;
    }
}

// Packing flags and stored size of the curve record, by key type and last frame.
TEST(AnimCurve, PackingTable)
{
    // Flag 0x1 means one-byte frames, 0x2 two-byte frames, neither means four bytes, and 0x8 means
    // rotations stored in 6 bytes. The last frame decides the width: 255 still fits one byte and
    // 256 needs two. A rotation curve ending at frame 100 has 0x8 + 0x1 = 0x9 and takes 2 * (1 +
    // 6) = 14 bytes.
    const struct {
        u8 type;
        u32 lastFrame;
        u8 packing;
        u32 storedSize;
    } cases[] = {
        {AnimCurve::kKeyTypeVector3, 255, 0x1, 2 * (1 + 12)},
        {AnimCurve::kKeyTypeVector3, 256, 0x2, 2 * (2 + 12)},
        {AnimCurve::kKeyTypeVector3, 70000, 0x0, 2 * 16},
        {AnimCurve::kKeyTypeQuaternion, 100, 0x9, 2 * (1 + 6)},
        {AnimCurve::kKeyTypeQuaternion, 70000, 0x8, 2 * (4 + 6)},
        {AnimCurve::kKeyTypeFloat, 65535, 0x2, 2 * (2 + 4)},
        {AnimCurve::kKeyTypeVector2, 3, 0x1, 2 * (1 + 8)},
        {AnimCurve::kKeyTypeVector4, 3, 0x1, 2 * (1 + 16)},
    };
    for (const auto& c : cases) {
        AnimCurve curve;
        curve.SetKeyType(c.type);
        for (u32 frame : {0u, c.lastFrame}) {
            const f32 v = static_cast<f32>(frame) * 0.5f + 1.0f;
            switch (c.type) {
            case AnimCurve::kKeyTypeVector3: curve.AddKey(frame, Vector3(v, -v, 2 * v)); break;
            case AnimCurve::kKeyTypeQuaternion: curve.AddKey(frame, AboutY(frame == 0 ? 0.3f : -1.2f)); break;
            case AnimCurve::kKeyTypeFloat: curve.AddKey(frame, v); break;
            case AnimCurve::kKeyTypeVector2: curve.AddKey(frame, Vector2(v, -v)); break;
            default: curve.AddKey(frame, Vector4(v, -v, 1, 2)); break;
            }
        }
        ScratchFile scratch;
        ASSERT_TRUE(curve.Save(scratch.file, true));
        const std::string bytes = scratch.Bytes();
        ASSERT_GE(bytes.size(), 10u);
        u32 storedSize;
        // The record starts with the section size in bytes 0 to 3, the type in byte 4, the stored
        // size in bytes 5 to 8 and the packing in byte 9, with keys from byte 10. The size sits at
        // an odd offset, so it is copied out instead of read through a u32 pointer.
        std::memcpy(&storedSize, bytes.data() + 5, 4);
        EXPECT_EQ(static_cast<u8>(bytes[4]), c.type);
        EXPECT_EQ(storedSize, c.storedSize) << int(c.type) << " " << c.lastFrame;
        EXPECT_EQ(static_cast<u8>(bytes[9]), c.packing) << int(c.type) << " " << c.lastFrame;
        EXPECT_EQ(bytes.size(), 10u + c.storedSize);

        // Read back: same frames, values exact except for compressed rotations.
        ScratchFile reread(bytes);
        AnimCurve loaded;
        ASSERT_TRUE(loaded.Load(reread.file, 6));
        EXPECT_EQ(Frames(loaded), Frames(curve));
        if (c.type == AnimCurve::kKeyTypeQuaternion) {
            for (u32 i = 0; i < 2; ++i) {
                Quaternion a, b;
                curve.GetKeyValue(i, a);
                loaded.GetKeyValue(i, b);
                ExpectNear(a, b, 1e-4f);
            }
        } else {
            // Frame widths differ in the file but not in memory, so the loaded key block must
            // equal the original byte for byte.
            EXPECT_EQ(std::memcmp(loaded.GetKeyData().GetData(), curve.GetKeyData().GetData(), curve.GetDataSize()), 0);
        }
    }
}

// Smallest-three compression: each component left out in turn, with either sign.
TEST(AnimCurve, QuaternionCompressionTable)
{
    const Quaternion cases[] = {
        Quaternion(0, 0, 0, 1),      Quaternion(0.9f, 0.1f, -0.3f, 0.2f), Quaternion(-0.1f, -0.8f, 0.3f, 0.4f),
        Quaternion(0.2f, 0.3f, -0.9f, 0.1f), Quaternion(0.5f, 0.5f, 0.5f, -0.5f), Quaternion(-1, 0, 0, 0),
    };
    for (Quaternion q : cases) {
        // Some table entries are not of unit length, such as the second with a squared length of
        // 0.95, and the dropped component can be rebuilt only from a unit quaternion.
        q.Normalize();
        i16 a, b, c;
        q.Compress(a, b, c, 1);
        Quaternion back;
        back.Decompress(a, b, c, 1);
        // Ties leave out the earliest of x, y, z, w in the order w, z, y, x is tested.
        const f32 ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
        const f32 dropped = aw > ax && aw > ay && aw > az ? q.w : (az > ax && az > ay ? q.z : (ay > ax ? q.y : q.x));
        // The dropped component is rebuilt as a positive number. When it was negative, the whole
        // quaternion comes back negated, so (-1, 0, 0, 0) returns as (1, 0, 0, 0), which is the
        // same rotation.
        ExpectNear(back, dropped < 0 ? -q : q, 1e-4f);
    }
    // The dropped index rides in the low bits of b and c.
    i16 a, b, c;
    Quaternion(0, 0, 0, 1).Compress(a, b, c, 1);
    // The index counts x, y, z, w from 0, with its high bit in b and its low bit in c: w is 3, so
    // both bits are set, while y is 1 and sets the one in c.
    EXPECT_EQ((b & 1) * 2 + (c & 1), 3);
    Quaternion(0, 1, 0, 0).Compress(a, b, c, 1);
    EXPECT_EQ((b & 1) * 2 + (c & 1), 1);

    // Mode 0 keeps x, y, z; w is rebuilt, or the difference itself when it is tiny.
    Quaternion m0;
    // 16383 is about half of 32767, so x is 0.5 and w becomes the square root of 0.75, about
    // 0.866.
    m0.Decompress(16383, 0, 0, 0);
    EXPECT_NEAR(m0.x, 0.5f, 1e-4f);
    EXPECT_NEAR(m0.w, std::sqrt(1.0f - m0.x * m0.x), 1e-6f);
    m0.Decompress(32767, 0, 0, 0);
    EXPECT_EQ(m0.w, 1.0f - m0.x * m0.x);
}

TEST(AnimCurve, OldRecordsUseSixteenBitFrames)
{
    // Version 3, stride 16: N = 28 holds two keys of a u16 frame and 12 value bytes.
    std::string payload;
    PutU8(payload, AnimCurve::kKeyTypeVector3);
    PutU32(payload, 28);
    for (u16 frame : {2, 9}) {
        PutU16(payload, frame);
        PutF32(payload, frame);
        PutF32(payload, 0);
        PutF32(payload, -1);
    }
    ScratchFile scratch(Section(payload));
    AnimCurve curve;
    ASSERT_TRUE(curve.Load(scratch.file, 3));
    EXPECT_EQ(Frames(curve), (std::vector<u32>{2, 9}));
    Vector3 v;
    curve.GetKeyValue(1, v);
    EXPECT_EQ(v, Vector3(9, 0, -1));

    // Version 5 stores raw keys with no packing byte.
    std::string raw;
    PutU8(raw, AnimCurve::kKeyTypeFloat);
    // Two float keys of 4 + 4 bytes each make 16. The frames are already 32 bits wide in this
    // version.
    PutU32(raw, 16);
    for (u32 frame : {1u, 4u}) {
        PutU32(raw, frame);
        PutF32(raw, 0.5f);
    }
    ScratchFile rawFile(Section(raw));
    AnimCurve floats;
    ASSERT_TRUE(floats.Load(rawFile.file, 5));
    EXPECT_EQ(Frames(floats), (std::vector<u32>{1, 4}));
    EXPECT_TRUE(floats.IsConstant());
}

TEST(AnimCurve, SaveLoadSaveIsByteIdentical)
{
    // Rotations lose precision in the first save, so this checks that the loaded values compress
    // to the very same numbers again. Their frames end at 117 and fit one byte, while the
    // translations reach 70000 and need four.
    AnimCurve rotations;
    rotations.SetKeyType(AnimCurve::kKeyTypeQuaternion);
    for (u32 i = 0; i < 40; ++i) {
        Quaternion q(std::sin(i * 0.7f), std::cos(i * 1.3f), std::sin(i * 0.2f + 1), std::cos(i * 0.9f));
        rotations.AddKey(i * 3, q);
    }
    AnimCurve translations = VectorCurve({{0, Vector3(1, 2, 3)}, {5, Vector3(-1, 0.25f, 9)}, {70000, Vector3()}});
    for (const AnimCurve* curve : {&rotations, &translations}) {
        ScratchFile first;
        curve->Save(first.file, true);
        ScratchFile reread(first.Bytes());
        AnimCurve loaded;
        ASSERT_TRUE(loaded.Load(reread.file, 6));
        ScratchFile second;
        loaded.Save(second.file, true);
        EXPECT_EQ(second.Bytes(), first.Bytes());
    }
}

// Records whose counts or sizes lie: the load fails, the curve stays empty and the cursor
// ends where the record's section ends.
TEST(AnimCurve, MalformedRecordsFailCleanly)
{
    // The stored size is passed apart from the bytes that follow, so that the two can disagree.
    auto record = [](u8 type, u32 storedSize, const std::string& rest) {
        std::string payload;
        PutU8(payload, type);
        PutU32(payload, storedSize);
        return payload + rest;
    };
    std::string descending;
    for (u32 frame : {5u, 2u}) {
        PutU32(descending, frame);
        PutF32(descending, 1);
    }
    // One packed key of 5 bytes, a one-byte frame and a float. The table pairs it with a stored
    // size of 50, which would be ten such keys.
    std::string packedTwo;
    PutU8(packedTwo, 0x1);
    PutU8(packedTwo, 1);
    PutF32(packedTwo, 1);
    // The sizes go wrong at different depths. A section claims 0x40 bytes but holds 5, a stored
    // size of 12 is one and a half keys of 8 bytes, and a version 3 record claims 28 bytes, two
    // keys, but holds the 14 of one.
    const struct {
        const char* what;
        std::string bytes;
        u8 version;
    } cases[] = {
        {"no section", "", 6},
        {"section passes the end", std::string("\x40\0\0\0", 4) + record(3, 0, ""), 6},
        {"stored size passes the section", Section(record(3, 64, std::string(1, '\0') + std::string(8, '\0'))), 6},
        {"raw size not a whole key", Section(record(3, 12, std::string(1, '\0') + std::string(12, '\0'))), 6},
        {"raw keys descending", Section(record(3, 16, descending)), 5},
        {"packed keys pass the section", Section(record(3, 50, packedTwo)), 6},
        {"short frames pass the section", Section(record(1, 28, std::string(14, '\0'))), 3},
    };
    for (const auto& c : cases) {
        // The extra bytes give a reader something to run into beyond the record. In the "no
        // section" case they are themselves taken as a section size, far larger than the file.
        ScratchFile scratch(c.bytes + "tail");
        AnimCurve curve;
        EXPECT_FALSE(curve.Load(scratch.file, c.version)) << c.what;
        EXPECT_EQ(curve.GetKeyCount(), 0u) << c.what;
    }

    // Keys of an unknown type are skipped whole; what follows the record is read in place.
    ScratchFile unknown(Section(record(9, 4, std::string(1, '\0') + "abcd")) + "XY");
    AnimCurve curve;
    EXPECT_TRUE(curve.Load(unknown.file, 6));
    EXPECT_EQ(curve.GetKeyCount(), 0u);
    u8 next = 0;
    unknown.file.ReadUInt8(next);
    EXPECT_EQ(next, 'X');
}
