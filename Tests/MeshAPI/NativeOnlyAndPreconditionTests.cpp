// What plug-ins alone reach (runs of vertex data and colours from their memory, counted object
// pointers, the user's plug-in value, the render target's texture), and every precondition of
// the vertex, index and colour accessors: a failing call writes nothing and reads nothing
// outside the locked range.
#include "MeshAPITestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include <algorithm>
#include <functional>

using namespace MeshAPITestsSupport;

namespace {

// Fixture for natives called as a plug-in calls them, by name and with raw Record arrays, instead
// of through Lua. The tests set up buffers and locks from C++ or script, make the call, then
// compare buffer bytes, result records or reference counts with what is expected.
class NativeOnly : public MeshAPITest {
protected:
    // Runs a native inside an outermost call; arguments may name the mesh Quad ("m"), the shaped
    // object ("s") or the user ("u") through make, which gets handles for them.
    u32 CallNative(const char* name, const std::function<std::vector<Record>(u32 m, u32 s, u32 u)>& make,
                   Record* results = nullptr)
    {
        // A failed lookup or a refused outermost call returns 0xFFFFFFFF, which cannot pass for
        // the counts 0 and 1 that tests compare with. The null check comes first, so no outermost
        // call is left open when the name is unknown.
        K7ZX::NativeAPIFunction function = NativeCaller::Lookup(name);
        EXPECT_NE(function, nullptr) << name;
        if (function == nullptr || !runtime->BeginOutermostCall())
            return 0xFFFFFFFFu;
        // Handles are made after BeginOutermostCall and used before EndOutermostCall. That is why
        // make is a callback: a caller cannot build the argument list beforehand, as the handle
        // indexes do not exist yet.
        const u32 m = runtime->CreateHandle(AIRuntime::kHandleResource, quad, false);
        const u32 s = runtime->CreateHandle(AIRuntime::kHandleObject, shaped, false);
        const u32 u = runtime->CreateHandle(AIRuntime::kHandleUser, user, false);
        std::vector<Record> arguments = make(m, s, u);
        // Natives write results through the pointer without being told its size, so the array must
        // have room for kMaxVariableResults records even when the caller ignores them. Arrays
        // passed as results need the same size.
        Record spare[NativeAPITable::kMaxVariableResults];
        const u32 count = function(u32(arguments.size()), arguments.data(), results != nullptr ? results : spare);
        runtime->EndOutermostCall();
        return count;
    }
    static Record Number(f32 value)
    {
        Record record;
        record.SetNumber(value);
        return record;
    }
    static Record Handle(u32 index)
    {
        Record record;
        record.SetHandleIndex(index);
        return record;
    }
    // Collects the first count floats of one attribute from vertex after vertex, so positions of
    // the four-vertex quad give 12 values. It reads the buffer directly and needs no lock.
    std::vector<f32> Floats(GFXVertexBuffer::Attribute attribute, u32 count) const
    {
        std::vector<f32> values;
        for (u32 v = 0; v < QuadVertices()->GetVertexCount(); ++v)
            for (u32 i = 0; i < count; ++i) {
                f32 value;
                // Copying the bytes avoids reading a float through a pointer of another type or
                // alignment.
                std::memcpy(&value, QuadVertices()->GetAttribute(v, attribute) + 4 * i, 4);
                values.push_back(value);
            }
        return values;
    }
    // A missing buffer, or one without data, counts as zero, and bytes is then ignored. This lets
    // cases that resize a buffer to nothing pass the same check.
    static bool AllZero(const GFXBuffer* buffer, u32 bytes)
    {
        const u8* data = buffer != nullptr ? buffer->GetData() : nullptr;
        return data == nullptr || std::all_of(data, data + bytes, [](u8 b) { return b == 0; });
    }
    // Relies on RemakeWorld giving zero-filled buffers and on the cases writing non-zero values
    // such as 7: a stray write then shows up wherever it lands in the buffers, not just at the
    // index under test. It looks at subset 0, and at colours only when the shaped object has a
    // mesh instance.
    bool QuadUntouched() const
    {
        const GFXVertexBuffer* vertices = QuadVertices();
        const GFXIndexBuffer* indices = quad->GetSubsetAt(0)->GetIndexBuffer();
        const GFXVertexBuffer* colours = InstanceOf(shaped) != nullptr ? InstanceOf(shaped)->GetColorBuffer(0) : nullptr;
        return (vertices == nullptr || AllZero(vertices, vertices->GetVertexCount() * vertices->GetStride())) &&
               (indices == nullptr || AllZero(indices, indices->GetIndexCount() * indices->GetIndexSize())) &&
               (colours == nullptr || AllZero(colours, colours->GetVertexCount() * colours->GetStride()));
    }
};

// Source element i starts at i times the stride with its two low bits cleared; 0 repeats the first.
TEST_F(NativeOnly, RunsOfVertexDataFollowTheStrideRule)
{
    // Each float is its position plus one, so an expected value tells where it was read from: 5 is
    // the float at byte offset 16.
    std::vector<f32> source(16);
    for (u32 i = 0; i < 16; ++i)
        source[i] = f32(i + 1);
    struct Case {
        f32 stride;
        std::vector<f32> positions;
    };
    // Stride 14 becomes 12 once its two low bits are cleared, so it gives the same result as 12.
    // Stride 16 skips one float per element: the second vertex starts at byte 16 and gets 5, 6, 7.
    // The last element then ends at byte 60, inside the 64-byte source.
    for (const Case& c : {Case{12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, Case{14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                          Case{16, {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}}, Case{0, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}}}) {
        // A fresh world per stride keeps values written by the previous case from satisfying this
        // one.
        RemakeWorld();
        ASSERT_TRUE(QuadVertices()->Lock(GFXBuffer::kLockWrite));
        CallNative("mesh.setSubsetVertexPositions", [&](u32 m, u32, u32) {
            return std::vector<Record>{Handle(m), Number(0), Number(0), Number(4), Number(c.stride), Address(source.data())};
        });
        QuadVertices()->Unlock();
        EXPECT_EQ(Floats(GFXVertexBuffer::kPosition, 3), c.positions) << c.stride;
    }
    RemakeWorld();
    ASSERT_TRUE(QuadVertices()->Lock(GFXBuffer::kLockReadWrite));
    // The arguments are mesh, subset, first vertex, count, stride and data. Starting at vertex 2
    // with count 2, the run fills the last two vertices and leaves 0 and 1 at zero.
    CallNative("mesh.setSubsetVertexNormals", [&](u32 m, u32, u32) {
        return std::vector<Record>{Handle(m), Number(0), Number(2), Number(2), Number(12), Address(source.data())};
    });
    // Texture coordinates take a set index before the first vertex. Here 256 is expected to reach
    // set 0, which is what its low eight bits give, while set 1 is refused in the preconditions
    // test. Vertices 1 to 3 get the pairs 1,2 then 3,4 then 5,6.
    CallNative("mesh.setSubsetVertexTexCoords", [&](u32 m, u32, u32) {
        return std::vector<Record>{Handle(m), Number(0), Number(256), Number(1), Number(3), Number(8), Address(source.data())};
    });
    QuadVertices()->Unlock();
    EXPECT_EQ(Floats(GFXVertexBuffer::kNormal, 3), (std::vector<f32>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Floats(GFXVertexBuffer::kTexCoord0, 2), (std::vector<f32>{0, 0, 1, 2, 3, 4, 5, 6}));
}

// A value packed R << 24 | G << 16 | B << 8 | A lands as the bytes R, G, B, A.
TEST_F(NativeOnly, RunsOfColoursLandAsRedGreenBlueAlphaBytes)
{
    // The colour buffer belongs to the object's mesh instance and has to be created before
    // GetColorBuffer can return it.
    EXPECT_EQ(RunWith("return native.describe(shape.createMeshSubsetVertexColorBuffer(s, 0))"), "true");
    GFXVertexBuffer* colours = InstanceOf(shaped)->GetColorBuffer(0);
    ASSERT_NE(colours, nullptr);
    // 0xFF000080 is R 255, G 0, B 0, A 128. On a little-endian machine it lies in memory as 80 00
    // 00 FF, so a plain copy of the source would fail the byte comparison below.
    const u32 packed[2] = {0xFF000080u, 0x11223344u};
    ASSERT_TRUE(colours->Lock(GFXBuffer::kLockWrite));
    CallNative("shape.setMeshSubsetVertexColors", [&](u32, u32 s, u32) {
        return std::vector<Record>{Handle(s), Number(0), Number(1), Number(2), Number(4), Address(packed)};
    });
    colours->Unlock();
    const u8* bytes = colours->GetData();
    // The run starts at vertex 1 with count 2, so bytes 4 to 11 change and the colours of vertices
    // 0 and 3 stay zero.
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 16),
              (std::vector<u8>{0, 0, 0, 0, 0xFF, 0, 0, 0x80, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
}

// Every precondition of the script accessors: nothing is written, getters give their nils.
TEST_F(NativeOnly, ScriptAccessorsStayInsideTheLockedRange)
{
    struct Case {
        std::string code;
        std::string out;
    };
    // Lua cuts a call that is not last in an argument list to its first value. So "nil,0,0,0" is
    // one nil for the position of vertex 4 and three numbers for the normal at -1, which is not
    // refused. Lock mode 3 permits both setting and getting, so a nil after it comes from the
    // index, the subset or a lost lock. The quad has 4 vertices and 6 indices, which makes 4 and 6
    // the first indexes past the end.
    for (const Case& c : std::vector<Case>{
             {"mesh.setSubsetVertexPosition(m, 0, 0, 7, 7, 7) return native.describe(mesh.getSubsetVertexPosition(m, 0, 0))",
              "nil,nil,nil"},
             {"mesh.lockSubsetVertexBuffer(m, 0, 3) mesh.setSubsetVertexPosition(m, 0, 4, 7, 7, 7) "
              "mesh.setSubsetVertexNormal(m, 0, 4294967295, 7, 7, 7) "
              "return native.describe(mesh.getSubsetVertexPosition(m, 0, 4), mesh.getSubsetVertexNormal(m, 0, -1))",
              "nil,0,0,0"},
             {"mesh.lockSubsetVertexBuffer(m, 0, 3) mesh.setSubsetVertexTexCoord(m, 0, 0, 1, 7, 7) "
              "mesh.setSubsetVertexTexCoord(m, 0, 0, 3, 7, 7) "
              "return native.describe(mesh.getSubsetVertexTexCoord(m, 0, 0, 1), mesh.getSubsetVertexTexCoord(m, 0, 0, 3))",
              "nil,nil,nil"},
             {"mesh.lockSubsetVertexBuffer(m, 0, 3) mesh.setSubsetVertexPosition(m, 1, 0, 7, 7, 7) "
              "mesh.setSubsetVertexPosition(s, 0, 0, 7, 7, 7) return native.describe(mesh.getSubsetVertexPosition(m, 1, 0))",
              "nil,nil,nil"},
             {"mesh.setSubsetIndexValue(m, 0, 0, 0, 7) return native.describe(mesh.getSubsetIndexValue(m, 0, 0, 0))", "nil"},
             {"mesh.lockSubsetIndexBuffer(m, 0, 0, 3) mesh.setSubsetIndexValue(m, 0, 0, 6, 7) "
              "mesh.setSubsetIndexValue(m, 0, 1, 0, 7) return native.describe(mesh.getSubsetIndexValue(m, 0, 0, 6))",
              "nil"},
             // The lock ends with the data it pointed into.
             {"mesh.lockSubsetVertexBuffer(m, 0, 3) mesh.resizeSubsetVertexBuffer(m, 0, 0) "
              "mesh.setSubsetVertexPosition(m, 0, 0, 7, 7, 7) return native.describe(mesh.getSubsetVertexPosition(m, 0, 0))",
              "nil,nil,nil"},
             {"mesh.lockSubsetVertexBuffer(m, 0, 3) mesh.resizeSubsetVertexBuffer(m, 0, 2) "
              "mesh.setSubsetVertexPosition(m, 0, 0, 7, 7, 7) return native.describe(mesh.getSubsetVertexPosition(m, 0, 0))",
              "nil,nil,nil"},
             {"mesh.lockSubsetIndexBuffer(m, 0, 0, 3) mesh.resizeSubsetIndexBuffer(m, 0, 0, 0) "
              "mesh.setSubsetIndexValue(m, 0, 0, 0, 7) return native.describe(mesh.getSubsetIndexValue(m, 0, 0, 0))",
              "nil"},
             {"shape.createMeshSubsetVertexColorBuffer(s, 0) shape.setMeshSubsetVertexColor(s, 0, 0, 7, 7, 7, 7) "
              "return native.describe(shape.getMeshSubsetVertexColor(s, 0, 0))",
              "nil,nil,nil,nil"},
             {"shape.createMeshSubsetVertexColorBuffer(s, 0) shape.lockMeshSubsetVertexColorBuffer(s, 0, 3) "
              "shape.setMeshSubsetVertexColor(s, 0, 4, 7, 7, 7, 7) shape.setMeshSubsetVertexColor(s, 1, 0, 7, 7, 7, 7) "
              "return native.describe(shape.getMeshSubsetVertexColor(s, 0, 4))",
              "nil,nil,nil,nil"},
             {"return native.describe(mesh.lockSubsetVertexBuffer(s, 0, 2), mesh.lockSubsetIndexBuffer(m, 0, 1, 2), "
              "shape.lockMeshSubsetVertexColorBuffer(s, 0, 2))",
              "false,false,false"},
         }) {
        // Cases leave their locks open and may resize buffers, so none of that may carry over into
        // the next one.
        RemakeWorld();
        EXPECT_EQ(RunWith(c.code), c.out) << c.code;
        EXPECT_TRUE(QuadUntouched()) << c.code;
    }
}

// Every precondition of the runs from plug-in memory: nothing is written.
TEST_F(NativeOnly, RunsWriteNothingUnlessEveryPreconditionHolds)
{
    const f32 source[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    struct Case {
        const char* name;
        bool lockVertices;
        bool lockColours;
        std::function<std::vector<Record>(u32 m, u32 s, u32 u)> make;
    };
    // Builds the arguments for subset 0 with stride 12. The inner lambda copies first, count and
    // data because it is called after this one has returned.
    const auto positions = [&](f32 first, f32 count, Record data) {
        return [=](u32 m, u32, u32) {
            return std::vector<Record>{Handle(m), Number(0), Number(first), Number(count), Number(12), data};
        };
    };
    // Apart from the unlocked cases, the lock is held so that the one bad argument must cause the
    // refusal. A run of 2 from vertex 3 would end at 5 of 4 vertices, and it is refused whole:
    // vertex 3 stays zero too. 4294967295.0f rounds to 4294967296 as a 32-bit float, one more than
    // a u32 can hold. Number(1) stands where an address is required.
    for (const Case& c : std::vector<Case>{
             {"mesh.setSubsetVertexPositions", false, false, positions(0, 4, Address(source))},
             {"mesh.setSubsetVertexPositions", true, false, positions(3, 2, Address(source))},
             {"mesh.setSubsetVertexPositions", true, false, positions(4294967295.0f, 2, Address(source))},
             {"mesh.setSubsetVertexPositions", true, false, positions(0, 4, Address(nullptr))},
             {"mesh.setSubsetVertexPositions", true, false, positions(0, 4, Number(1))},
             {"mesh.setSubsetVertexPositions", true, false, positions(0, 0, Address(source))},
             {"mesh.setSubsetVertexPositions", true, false,
              [&](u32, u32 s, u32) {
                  return std::vector<Record>{Handle(s), Number(0), Number(0), Number(1), Number(12), Address(source)};
              }},
             {"mesh.setSubsetVertexNormals", true, false,
              [&](u32 m, u32, u32) {
                  return std::vector<Record>{Handle(m), Number(1), Number(0), Number(1), Number(12), Address(source)};
              }},
             {"mesh.setSubsetVertexTexCoords", true, false,
              [&](u32 m, u32, u32) {
                  return std::vector<Record>{Handle(m), Number(0), Number(1), Number(0), Number(1), Number(8), Address(source)};
              }},
             {"shape.setMeshSubsetVertexColors", false, false,
              [&](u32, u32 s, u32) {
                  return std::vector<Record>{Handle(s), Number(0), Number(0), Number(1), Number(4), Address(source)};
              }},
             {"shape.setMeshSubsetVertexColors", false, true,
              [&](u32, u32 s, u32) {
                  // Vertices 2 to 4 are asked for, but the buffer ends at vertex 3.
                  return std::vector<Record>{Handle(s), Number(0), Number(2), Number(3), Number(4), Address(source)};
              }},
             {"shape.setMeshSubsetVertexColors", false, true,
              [&](u32 m, u32, u32) {
                  return std::vector<Record>{Handle(m), Number(0), Number(0), Number(1), Number(4), Address(source)};
              }},
         }) {
        RemakeWorld();
        // Creating the colour buffer in each case means the unlocked colour case fails for want of
        // a lock, not of a buffer, and gives QuadUntouched colour bytes to check.
        RunWith("shape.createMeshSubsetVertexColorBuffer(s, 0)");
        if (c.lockVertices)
            ASSERT_TRUE(QuadVertices()->Lock(GFXBuffer::kLockWrite));
        if (c.lockColours)
            ASSERT_TRUE(InstanceOf(shaped)->GetColorBuffer(0)->Lock(GFXBuffer::kLockWrite));
        CallNative(c.name, c.make);
        EXPECT_TRUE(QuadUntouched()) << c.name;
    }
}

// Pointers from acquirePointer turn into handles and are released; others give a handle to no
// object or are ignored, and a pointer released once more than acquired drops nothing.
TEST_F(NativeOnly, CountedObjectPointers)
{
    Record results[NativeAPITable::kMaxVariableResults];
    // Counts are compared with this starting value, because the fixture's world holds references
    // of its own.
    const u32 before = shaped->GetRefCount();
    ASSERT_EQ(CallNative("object.acquirePointer", [](u32, u32 s, u32) { return std::vector<Record>{Handle(s)}; }, results), 1u);
    ASSERT_EQ(results[0].type, Record::kTypeHandle);
    // The record is tagged as a handle, yet its bits are the object's address and not a handle
    // index.
    EXPECT_EQ(results[0].value.bits, reinterpret_cast<uintptr_t>(shaped));
    EXPECT_EQ(shaped->GetRefCount(), before + 1);
    // A user is not an object, so the call returns no result at all.
    EXPECT_EQ(CallNative("object.acquirePointer", [](u32, u32, u32 u) { return std::vector<Record>{Handle(u)}; }, results), 0u);

    // The handle is one that object functions accept.
    ASSERT_TRUE(runtime->BeginOutermostCall());
    // Both natives are called directly here, because the handle made by the first is passed to the
    // second. CallNative would end the outermost call in between.
    Record pointer = Address(shaped);
    K7ZX::NativeAPIFunction fromPointer = NativeCaller::Lookup("object.getHandleFromPointer");
    K7ZX::NativeAPIFunction opacity = NativeCaller::Lookup("shape.getMeshOpacity");
    ASSERT_EQ(fromPointer(1, &pointer, results), 1u);
    EXPECT_EQ(Describe(results[0]), "h2:shaped");
    // The copy keeps the argument apart from results, which the next call overwrites.
    Record handle = results[0];
    ASSERT_EQ(opacity(1, &handle, results), 1u);
    EXPECT_EQ(Describe(results[0]), "1");
    // This object was not acquired, so its address is unknown to the runtime. The call still
    // returns one record, a handle that names no object.
    Record stranger = Address(bare);
    ASSERT_EQ(fromPointer(1, &stranger, results), 1u);
    EXPECT_EQ(Describe(results[0]), "h2:null");
    runtime->EndOutermostCall();

    // Releasing an address that was not acquired must leave the count at 1; dropping it would end
    // an object the fixture still uses.
    CallNative("object.releasePointer", [&](u32, u32, u32) { return std::vector<Record>{Address(bare)}; });
    EXPECT_EQ(bare->GetRefCount(), 1u);
    CallNative("object.releasePointer", [&](u32, u32, u32) { return std::vector<Record>{Address(shaped)}; });
    EXPECT_EQ(shaped->GetRefCount(), before);
    // The single acquire was already paid back by the call above, so this release is ignored and
    // the count stays at its starting value.
    CallNative("object.releasePointer", [&](u32, u32, u32) { return std::vector<Record>{Address(shaped)}; });
    EXPECT_EQ(shaped->GetRefCount(), before);

    // The last reference going through releasePointer ends the object.
    Object* kept = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(runtime->BeginOutermostCall());
    Record keptHandle = Handle(runtime->CreateHandle(AIRuntime::kHandleObject, kept, false));
    ASSERT_EQ(NativeCaller::Lookup("object.acquirePointer")(1, &keptHandle, results), 1u);
    runtime->EndOutermostCall();
    // This gives up the reference from CreateObject. The remaining count of 1 belongs to
    // acquirePointer, which also shows that the handle took no reference.
    kept->Release();
    EXPECT_EQ(kept->GetRefCount(), 1u);
    // From here on kept points to an ended object. It may be passed as an address but not
    // dereferenced.
    CallNative("object.releasePointer", [&](u32, u32, u32) { return std::vector<Record>{Address(kept)}; });
    ASSERT_TRUE(runtime->BeginOutermostCall());
    // The old address must no longer be recognised, so the lookup gives a handle to no object
    // rather than one to freed memory.
    Record gone = Address(kept);
    ASSERT_EQ(fromPointer(1, &gone, results), 1u);
    EXPECT_EQ(Describe(results[0]), "h2:null");
    runtime->EndOutermostCall();
}

// For a user that is not local the setter is ignored and the getter gives 0, but the stored value
// survives. A handle that is not a user also reads as 0, with one result rather than none.
TEST_F(NativeOnly, PluginValuesOfLocalUsersOnly)
{
    Record results[NativeAPITable::kMaxVariableResults];
    CallNative("user.setPluginValue", [](u32, u32, u32 u) { return std::vector<Record>{Handle(u), Number(2.5f)}; });
    ASSERT_EQ(CallNative("user.getPluginValue", [](u32, u32, u32 u) { return std::vector<Record>{Handle(u)}; }, results), 1u);
    EXPECT_EQ(Describe(results[0]), "2.5");
    ASSERT_EQ(CallNative("user.getPluginValue", [](u32, u32 s, u32) { return std::vector<Record>{Handle(s)}; }, results), 1u);
    EXPECT_EQ(Describe(results[0]), "0");
    user->SetLocal(false);
    CallNative("user.setPluginValue", [](u32, u32, u32 u) { return std::vector<Record>{Handle(u), Number(9)}; });
    CallNative("user.getPluginValue", [](u32, u32, u32 u) { return std::vector<Record>{Handle(u)}; }, results);
    EXPECT_EQ(Describe(results[0]), "0");
    user->SetLocal(true);
    // Reading the value from C++ shows that the 9 was dropped and that the earlier 2.5 was hidden,
    // not erased.
    EXPECT_EQ(user->GetPluginValue(), 2.5f);
}

// With second at 1 the index rule refuses the call. With 0 both indexes are acceptable, and the
// result count must still be 0 because the test sets up no offscreen target.
TEST_F(NativeOnly, RenderTargetTextureNeedsBothIndexesZeroAndAnOffscreenTarget)
{
    for (f32 second : {1.0f, 0.0f})
        EXPECT_EQ(CallNative("application.getRenderTargetTextureHandle",
                             [=](u32, u32, u32) { return std::vector<Record>{Number(0), Number(second)}; }),
                  0u)
            << second;
}

} // namespace
