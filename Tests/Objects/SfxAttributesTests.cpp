/*
 * Checks how an object keeps its particle emitters, polygon trails and particle fields. Emitters
 * and trails go through save, load and copy, while fields are attached to the emitters present
 * when they are added and are left out of a copy. Loading appends to what is there, and the update
 * step places the fields in the world using the owner's transform. Handmade records, built from
 * one nested section for each effect, cover an old version, an unknown resource and a count larger
 * than the data.
 */
#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

// Adds writers for handmade records to the common fixture, so that a test can choose the resource
// names and the counts freely.
class SfxAttributes : public AttributeTest {
protected:
    // Writes one emitter as a section of its own inside the record: a byte, the system's name, the
    // position and four floats. Tests tell emitters apart by x alone.
    static void AppendEmitter(RecordBuilder& record, const char* system, f32 x)
    {
        RecordBuilder emitter;
        emitter.U8(1).Str(system).Vec(x, 0, 0).F32(0).F32(0).F32(0).F32(1);
        const Bytes section = emitter.Section();
        record.Raw(section.data(), u32(section.size()));
    }
    // Writes one trail in the same nested form, with its two anchors after the name.
    static void AppendTrail(RecordBuilder& record, const char* trail)
    {
        RecordBuilder entry;
        entry.U8(1).Str(trail).Vec(0, 1, 0).Vec(0, -1, 0);
        const Bytes section = entry.Section();
        record.Raw(section.data(), u32(section.size()));
    }
};

TEST_F(SfxAttributes, RecordRoundTripAndOldVersions)
{
    auto* sfx = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    GFXParticleSystemInstance* emitter =
        sfx->CreateParticleSystemInstance(Named<GFXParticleSystem>(ResourceType::ParticleSystem, "Fx/Smoke"));
    emitter->vEmitterPosition = {1, 2, 3};
    sfx->CreatePolygonTrailInstance(Named<GFXPolygonTrail>(ResourceType::PolygonTrail, "Fx/Swipe"))->vAnchor1 = {0, 4, 0};
    const Bytes saved = Save(*sfx);

    auto* loaded = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    ASSERT_EQ(loaded->GetParticleSystemInstanceCount(), 1u);
    ASSERT_EQ(loaded->GetPolygonTrailInstanceCount(), 1u);
    EXPECT_EQ(loaded->GetParticleSystemInstanceAt(0)->vEmitterPosition, Vector3(1, 2, 3));
    // A loaded emitter must follow its new owner's transform and not the one of the object that
    // was saved.
    EXPECT_EQ(loaded->GetParticleSystemInstanceAt(0)->GetOwnerTransform(), &loaded->GetOwner()->GetTransform());
    EXPECT_EQ(Save(*loaded), saved);

    // Version 24 holds emitters only; an emitter whose system is unknown is skipped.
    ResourceFactory::SetCreator(ResourceType::ParticleSystem, nullptr);
    RecordBuilder v24;
    v24.U8(2);
    AppendEmitter(v24, "Fx/Smoke", 5);
    AppendEmitter(v24, "Fx/Unknown", 6);
    // The trail is written although version 24 is not read that far, so that there are bytes left
    // over for the load to step past.
    v24.U8(1);
    AppendTrail(v24, "Fx/Swipe");
    auto* old = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    u32 consumed = 0;
    const Bytes bytes = v24.Section();
    ASSERT_TRUE(Load(*old, bytes, 24, &consumed));
    EXPECT_EQ(old->GetParticleSystemInstanceCount(), 1u);
    EXPECT_EQ(old->GetPolygonTrailInstanceCount(), 0u);
    // The whole section counts as consumed, including the unread trail, so a reader of the data
    // behind it starts at the right place.
    EXPECT_EQ(consumed, bytes.size());
}

TEST_F(SfxAttributes, CountsAreCappedAtWhatOneByteHolds)
{
    auto* sfx = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    GFXParticleSystem* system = Named<GFXParticleSystem>(ResourceType::ParticleSystem, "Fx/Spark");
    // The live list takes all 300 emitters; the limit applies only to saving. Their x values
    // number them for the check after the load.
    for (u32 i = 0; i < 300; ++i)
        sfx->CreateParticleSystemInstance(system)->vEmitterPosition = {f32(i), 0, 0};
    const Bytes saved = Save(*sfx);
    // Byte 4 is the emitter count, behind the section's first four bytes.
    EXPECT_EQ(saved[4], 255);
    EXPECT_TRUE(Warned("only 255 of 300 particle emitters can be saved"));

    auto* loaded = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    ASSERT_TRUE(Load(*loaded, saved, Object::kRecordVersion));
    ASSERT_EQ(loaded->GetParticleSystemInstanceCount(), 255u);
    // Emitter 254 still has x = 254, so the first 255 were kept, in order.
    EXPECT_EQ(loaded->GetParticleSystemInstanceAt(254)->vEmitterPosition.x, 254.0f);
    EXPECT_EQ(loaded->GetPolygonTrailInstanceCount(), 0u);

    // A count beyond the records present stops at the section's end.
    RecordBuilder short_;
    short_.U8(200);
    AppendEmitter(short_, "Fx/Spark", 1);
    ASSERT_TRUE(Load(*loaded, short_.Section(), Object::kRecordVersion));
    // The record claims 200 emitters and holds one. That one joins the 255 already loaded, which
    // makes 256.
    EXPECT_EQ(loaded->GetParticleSystemInstanceCount(), 256u);
}

TEST_F(SfxAttributes, FieldsReachTheEmittersPresentWhenAdded)
{
    auto* sfx = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    GFXParticleSystem* system = Named<GFXParticleSystem>(ResourceType::ParticleSystem, "Fx/Spark");
    for (u32 i = 0; i < 3; ++i)
        sfx->CreateParticleSystemInstance(system);
    ASSERT_EQ(sfx->AddParticleVortexField(), 0);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(sfx->GetParticleSystemInstanceAt(i)->GetFieldCount(), 1u);
    // The attributes hold one reference and the three emitters one each, which makes four.
    EXPECT_EQ(sfx->GetParticleVortexFieldAt(0)->GetRefCount(), 4u);

    auto* copy = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    copy->CopyFrom(*sfx->GetOwner());
    EXPECT_EQ(copy->GetParticleSystemInstanceCount(), 3u);
    // The copied emitters start without fields, so they share none with the source.
    EXPECT_EQ(copy->GetParticleSystemInstanceAt(0)->GetFieldCount(), 0u);
    EXPECT_EQ(copy->GetParticleVortexFieldCount(), 0u);

    ASSERT_EQ(sfx->AddParticleAttractorField(0), 0);
    ASSERT_EQ(sfx->AddParticleAttractorField(7), 1);
    sfx->RemoveParticleAttractorFieldAt(0);
    ASSERT_EQ(sfx->GetParticleAttractorFieldCount(), 1u);
    // Removing the first attractor moves the second, of shape 7, down to index 0. Field indices
    // are therefore not stable across removals.
    EXPECT_EQ(sfx->GetParticleAttractorFieldAt(0)->shapeType, 7);
    // One vortex and one attractor remain, so the removal also detached the field from the
    // emitter.
    EXPECT_EQ(sfx->GetParticleSystemInstanceAt(0)->GetFieldCount(), 2u);
    // An index past the end is ignored, as it is for the frequency setter at the end of this test.
    sfx->RemoveParticleAttractorFieldAt(5);

    sfx->SetParticleVortexFieldRadialPullDamping(0, 2.5f);
    sfx->SetParticleVortexFieldOrbitalSpeedDamping(0, -1.0f);
    // Damping is clamped to the range 0 to 1: 2.5 becomes 1 and -1 becomes 0.
    EXPECT_EQ(sfx->GetParticleVortexFieldAt(0)->radialPullDamping, 1.0f);
    EXPECT_EQ(sfx->GetParticleVortexFieldAt(0)->orbitalSpeedDamping, 0.0f);
    ASSERT_EQ(sfx->AddParticleTurbulenceField(), 0);
    sfx->SetParticleTurbulenceFieldFrequency(0, 0.0f);
    // A frequency of zero is raised to 1e-6, so the stored value is above zero.
    EXPECT_EQ(sfx->GetParticleTurbulenceFieldAt(0)->frequency, 1e-6f);
    sfx->SetParticleTurbulenceFieldFrequency(3, 5.0f);
}

// Every particle step goes through all the object's fields: an object holds at most 255 of each
// kind, the next add fails (-1) and attaches nothing, and a removed field makes room again.
TEST_F(SfxAttributes, FieldsOfEachKindAreCapped)
{
    // Plain function pointers let one loop run the same checks on all three kinds. The lambdas
    // convert to them because they capture nothing.
    struct Kind {
        const char* name;
        i32 (*add)(ObjectSfxAttributes&);
        u32 (*count)(const ObjectSfxAttributes&);
        void (*removeFirst)(ObjectSfxAttributes&);
    };
    const Kind kinds[] = {
        {"attractor", [](ObjectSfxAttributes& s) { return s.AddParticleAttractorField(0); },
         [](const ObjectSfxAttributes& s) { return s.GetParticleAttractorFieldCount(); },
         [](ObjectSfxAttributes& s) { s.RemoveParticleAttractorFieldAt(0); }},
        {"vortex", [](ObjectSfxAttributes& s) { return s.AddParticleVortexField(); },
         [](const ObjectSfxAttributes& s) { return s.GetParticleVortexFieldCount(); },
         [](ObjectSfxAttributes& s) { s.RemoveParticleVortexFieldAt(0); }},
        {"turbulence", [](ObjectSfxAttributes& s) { return s.AddParticleTurbulenceField(); },
         [](const ObjectSfxAttributes& s) { return s.GetParticleTurbulenceFieldCount(); },
         [](ObjectSfxAttributes& s) { s.RemoveParticleTurbulenceFieldAt(0); }},
    };
    auto* sfx = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    sfx->CreateParticleSystemInstance(Named<GFXParticleSystem>(ResourceType::ParticleSystem, "Fx/Spark"));
    // Running total of fields on the single emitter: 255, 510, then 765. The limit is per kind, so
    // a full kind does not block the next.
    u32 attached = 0;
    for (const Kind& k : kinds) {
        for (i32 i = 0; i < 255; ++i)
            ASSERT_EQ(k.add(*sfx), i) << k.name;
        attached += 255;
        EXPECT_EQ(k.add(*sfx), -1) << k.name;
        EXPECT_EQ(k.count(*sfx), 255u) << k.name;
        // The refused add must not have reached the emitter either.
        EXPECT_EQ(sfx->GetParticleSystemInstanceAt(0)->GetFieldCount(), attached) << k.name;
        k.removeFirst(*sfx);
        // The removal leaves 254 fields, so the new one gets index 254, the last place.
        EXPECT_EQ(k.add(*sfx), 254) << k.name;
    }
}

TEST_F(SfxAttributes, UpdateMovesFieldsAndBoundsCoverTheEffects)
{
    auto* sfx = NewAttributes<ObjectSfxAttributes>(ObjectType::kSfx);
    Object* owner = sfx->GetOwner();
    Box box{{7, 7, 7}, {7, 7, 7}};
    // Cleared first, so that an update which marks the bounds as out of date would show.
    owner->SetState(Object::kStateBoundsOutOfDate, false);
    // With no effects at all, the update does nothing and leaves the owner's bounds valid.
    sfx->Update(0.1f);
    EXPECT_FALSE(sfx->WasUpdated());
    EXPECT_EQ(owner->GetState() & Object::kStateBoundsOutOfDate, 0u);
    EXPECT_FALSE(sfx->ComputeBoundingBox(box));
    EXPECT_EQ(box.min.x, 7.0f);

    owner->GetTransform().SetTranslation({10, 0, 0}, kParentSpace);
    owner->GetTransform().SetScale({2, 2, 2});
    owner->Update(true);
    ASSERT_EQ(sfx->AddParticleVortexField(), 0);
    sfx->SetParticleVortexFieldPosition(0, {1, 0, 0});
    ASSERT_EQ(sfx->AddParticleAttractorField(0), 0);
    sfx->SetParticleAttractorFieldPointPosition(0, {0, 1, 0});
    sfx->Update(0.1f);
    // The position is scaled and moved, 1 * 2 + 10 = 12. The axis is scaled too, but not moved and
    // not brought back to unit length.
    EXPECT_EQ(sfx->GetParticleVortexFieldAt(0)->worldPosition, Vector3(12, 0, 0));
    EXPECT_EQ(sfx->GetParticleVortexFieldAt(0)->worldAxis, Vector3(0, 2, 0));
    EXPECT_EQ(sfx->GetParticleAttractorFieldAt(0)->worldPoints[0], Vector3(10, 2, 0));
    // With shape 0 only the first point is placed in the world; the second keeps its value.
    EXPECT_EQ(sfx->GetParticleAttractorFieldAt(0)->worldPoints[1], Vector3(0, 1, 0));

    // Effects without a resource still count towards the bounds, through their positions.
    sfx->CreateParticleSystemInstance(nullptr)->vEmitterPosition = {1, 0, 0};
    GFXPolygonTrailInstance* trail = sfx->CreatePolygonTrailInstance(nullptr);
    trail->vAnchor0 = {0, 1, 0};
    trail->vAnchor1 = {0, -1, 3};
    ASSERT_TRUE(sfx->ComputeBoundingBox(box));
    // In the world the emitter lies at (12, 0, 0) and the anchors at (10, 2, 0) and (10, -2, 6).
    // The box is the union of these three points.
    EXPECT_EQ(box.min, Vector3(10, -2, 0));
    EXPECT_EQ(box.max, Vector3(12, 2, 6));
}

} // namespace
