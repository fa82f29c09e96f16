#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include "EngineCore/Kernel/ResourceFileHeader.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

namespace Corvane::EngineCore {

namespace {

// What the joint table holds for a joint beside its name's bytes: its key and its record.
constexpr u64 kJointBytes = sizeof(u32) + sizeof(GFXSkeleton::Joint);
constexpr const char* kJointHolder = "Skeleton joint";

// The block a kept name holds: its characters and their terminator (none for an empty name).
u64 NameBytes(const String& name)
{
    return name.IsEmpty() ? 0 : u64(name.GetCharacterCount()) + 1;
}

Quaternion NormalizedIfPossible(const Quaternion& q)
{
    Quaternion result = q;
    if (q.GetSquaredLength() > 1e-6f)
        result.Normalize();
    return result;
}

} // namespace

Resource* GFXSkeleton::Create()
{
    GFXSkeleton* skeleton = CORVANE_NEW(GFXSkeleton, MemoryCategory::Meshes);
    if (skeleton == nullptr)
        Log::Error(0, "Not enough memory to allocate skeleton");
    return skeleton;
}

u32 GFXSkeleton::ComputeJointKey(const String& name)
{
    return name.IsEmpty() ? 0 : Crc32::Compute(name.GetCharacterCount(), name.GetBuffer(), 0);
}

GFXSkeleton::GFXSkeleton() : Resource(ResourceType::Skeleton)
{
    flags |= kFlagCanBeSaved;
}

void GFXSkeleton::Release()
{
    ReleaseReference(this);
}

u64 GFXSkeleton::GetMaxFileBytes(u8 version, u32 jointCount)
{
    // A joint's section: its size, then the key, transform and parent key (versions 2 and up,
    // with the name from 3), or the name, transform and parent's name (0 and 1).
    constexpr u64 kTransform = 12 + 16 + 16 + 12;
    constexpr u64 kName = 4 + kMaxJointNameBytes;
    u64 joint = 4 + 4 + kTransform + 4 + (version >= 3 ? kName : 0);
    if (version <= 1)
        joint = 4 + kName + kTransform + kName;
    return kHeadBytes + u64(jointCount) * joint;
}

bool GFXSkeleton::AcceptsHead(const u8* head, u32 headSize, u32 fileSize) const
{
    u8 version = 0;
    // A head too short or without a resource header is left to the reader, which says so.
    if (headSize < kHeadBytes || !ResourceFileHeader::Parse(head, headSize, version))
        return true;
    const u8* at = head + ResourceFileHeader::kSize + 4;
    const u32 count = u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
    if (count > kMaxJoints) {
        Log::WarningF(LogCategory::LoadSave, "Skeleton '%s' has %u joints, more than %u", name.GetBuffer(), count,
                      kMaxJoints);
        return false;
    }
    const u64 most = GetMaxFileBytes(version > kNewestVersion ? kNewestVersion : version, count);
    if (fileSize > most) {
        Log::WarningF(LogCategory::LoadSave,
                      "Skeleton '%s' refused: its file holds %u bytes, more than the %llu that %u joints can hold",
                      name.GetBuffer(), fileSize, static_cast<unsigned long long>(most), count);
        return false;
    }
    return true;
}

// A skeleton's joint count bounds its file: a compressed pack entry is judged from its first
// bytes, and one longer than its joints can hold is refused before the rest is inflated.
bool GFXSkeleton::Load()
{
    File file;
    u8 version = 0;
    const EntryHead head{kHeadBytes,
                         [](void* self, const u8* bytes, u32 fileSize) {
                             return static_cast<const GFXSkeleton*>(self)->AcceptsHead(bytes, kHeadBytes, fileSize);
                         },
                         this};
    if (!OpenForLoad(file, version, kNewestVersion, &head))
        return false;
    // An entry read whole (stored, or no longer than its head) is judged the same way.
    if (!AcceptsHead(file.GetData(), file.GetLength(), file.GetLength())) {
        file.Close();
        return false;
    }
    const u64 refusals = GameBudget::GetRefusalCount();
    const bool loaded = ReadJoints(file, version);
    file.Close();
    // A read the game budget refused has had its one line, and the file is not malformed.
    if (!loaded && GameBudget::GetRefusalCount() == refusals)
        Log::WarningF(LogCategory::LoadSave, "Malformed skeleton file '%s'", name.GetBuffer());
    return loaded;
}

bool GFXSkeleton::Reload()
{
    return Load() && OnReloaded();
}

bool GFXSkeleton::ReadJoints(File& file, u8 version)
{
    u32 count = 0;
    if (!file.ReadUInt32(skeletonFlags) || !file.ReadUInt32(count))
        return false;
    // Consumers hold joint indexes in 8 bits: a larger skeleton would bind vertices to the
    // wrong joints, so it is refused here rather than wrapped later.
    if (count > kMaxJoints) {
        Log::WarningF(LogCategory::LoadSave, "Skeleton '%s' has %u joints, more than %u", name.GetBuffer(), count,
                      kMaxJoints);
        return false;
    }
    RemoveAllJoints();
    // Every record is taken before any joint is read; each name's section before the name is.
    if (!jointsShare.Take(u64(count) * kJointBytes, kJointHolder))
        return false;
    for (u32 i = 0; i < count; ++i) {
        if (!file.BeginReadSection()) {
            RemoveAllJoints();
            return false;
        }
        // Versions 0 and 1 read names too (to make keys of them), dropped once read.
        const u64 held = jointsShare.GetBytes();
        bool read = version == 2 || jointsShare.Take(file.GetBytesLeftInSection(), kJointHolder);
        u32 key = 0;
        Joint joint;
        read = read && ReadJoint(file, version, key, joint);
        file.EndReadSection();
        jointsShare.ShrinkTo(held + (read ? NameBytes(joint.sName) : 0));
        if (!read) {
            RemoveAllJoints();
            return false;
        }
        joint.vScale = {1.0f, 1.0f, 1.0f};
        joints.Add(key, joint);
    }
    // Records taken for joints whose key repeats an earlier one, with their names, are not kept.
    u64 kept = u64(joints.GetCount()) * kJointBytes;
    for (u32 i = 0; i < joints.GetCount(); ++i)
        kept += NameBytes(joints.GetValueAt(i).sName);
    jointsShare.ShrinkTo(kept);
    ComputeBindPose();
    return true;
}

void GFXSkeleton::RemoveAllJoints()
{
    joints.RemoveAll(true);
    jointsShare.Give();
}

bool GFXSkeleton::ReadJoint(File& file, u8 version, u32& key, Joint& joint)
{
    if (version <= 1) {
        String jointName, parentName;
        const bool read = file.ReadStringLimited(jointName, kMaxJointNameBytes) && file.ReadVector3(joint.vTranslation) &&
                          file.ReadQuaternion(joint.qRotation) && file.ReadQuaternion(joint.qOrientation) &&
                          file.ReadVector3(joint.vScale) && file.ReadStringLimited(parentName, kMaxJointNameBytes);
        key = ComputeJointKey(jointName);
        joint.iParentKey = ComputeJointKey(parentName);
        return read;
    }
    const bool read = file.ReadUInt32(key) && file.ReadVector3(joint.vTranslation) &&
                      file.ReadQuaternion(joint.qRotation) && file.ReadQuaternion(joint.qOrientation) &&
                      file.ReadVector3(joint.vScale) && file.ReadUInt32(joint.iParentKey);
    return read && (version < 3 || file.ReadStringLimited(joint.sName, kMaxJointNameBytes));
}

bool GFXSkeleton::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = WriteJoints(file);
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

bool GFXSkeleton::WriteJoints(File& file) const
{
    bool written = file.WriteUInt32(skeletonFlags) && file.WriteUInt32(joints.GetCount());
    for (u32 i = 0; i < joints.GetCount() && written; ++i) {
        const Joint& joint = joints.GetValueAt(i);
        written = file.BeginWriteSection() && file.WriteUInt32(joints.GetKeyAt(i)) &&
                  file.WriteVector3(joint.vTranslation) && file.WriteQuaternion(joint.qRotation) &&
                  file.WriteQuaternion(joint.qOrientation) && file.WriteVector3(joint.vScale) &&
                  file.WriteUInt32(joint.iParentKey) && file.WriteString(joint.sName) && file.EndWriteSection();
    }
    return written;
}

bool GFXSkeleton::AddJoint(const String& jointName, const Vector3& translation, const Quaternion& rotation,
                           const Vector3& scale, u32 parentKey)
{
    Joint joint;
    joint.sName = jointName;
    joint.vTranslation = translation;
    joint.qRotation = rotation;
    joint.vScale = scale;
    joint.iParentKey = parentKey;
    const u64 bytes = kJointBytes + NameBytes(jointName);
    // A longer name could not be read back from the saved file.
    if (joints.GetCount() >= kMaxJoints || jointName.GetCharacterCount() > kMaxJointNameBytes ||
        !jointsShare.Take(bytes, kJointHolder))
        return false;
    if (!joints.Add(ComputeJointKey(jointName), joint)) {
        jointsShare.ShrinkTo(jointsShare.GetBytes() - bytes);
        return false;
    }
    ComputeBindPose();
    return true;
}

void GFXSkeleton::ComputeBindPose()
{
    const u32 count = joints.GetCount();
    for (u32 i = 0; i < count; ++i) {
        Joint& joint = joints.GetValueAt(i);
        joint.vBindTranslation = joint.vTranslation;
        joint.qBindRotation = NormalizedIfPossible(joint.qRotation * joint.qOrientation);
        joint.vBindScale = joint.vScale;
    }
    bool loopLogged = false;
    for (u32 i = 0; i < count; ++i) {
        Joint& joint = joints.GetValueAt(i);
        u32 parent = joint.iParentKey != 0 ? FindJointIndex(joint.iParentKey) : kInvalidIndex;
        // A parent chain that loops has no bind pose: the walk ends after as many steps as
        // there are joints.
        u32 steps = 0;
        for (; parent != kInvalidIndex && steps < count; ++steps) {
            const Joint& p = joints.GetValueAt(parent);
            const Quaternion u = NormalizedIfPossible(p.qRotation * p.qOrientation);
            joint.qBindRotation = NormalizedIfPossible(joint.qBindRotation * u);
            joint.vBindTranslation = u.Turn(joint.vBindTranslation) + p.vTranslation;
            parent = p.iParentKey != 0 ? FindJointIndex(p.iParentKey) : kInvalidIndex;
        }
        if (parent != kInvalidIndex && !loopLogged) {
            Log::WarningF(LogCategory::LoadSave, "Skeleton '%s' has a parent loop", name.GetBuffer());
            loopLogged = true;
        }
    }
}

u32 GFXSkeleton::FindJointIndex(u32 key) const
{
    u32 index;
    return joints.SearchIndex(key, index) ? index : kInvalidIndex;
}

} // namespace Corvane::EngineCore
