/*
 * Checks that saving an animation clip, an animation bank or a script reports success on an
 * ordinary file and failure on a device that accepts no data.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace Corvane::EngineCore;

namespace {

// /dev/full opens for writing but refuses every byte: a save there must report its failure.
TEST(ResourceSaveFailure, AWriteThatFailsAtCloseFailsTheSave)
{
    for (Resource* (*create)() : {&AnimClip::Create, &AnimBank::Create, &Script::Create}) {
        Resource* resource = create();
        ASSERT_NE(resource, nullptr);
        resource->SetName(String("Saved"));
        // Set before either save, so that both attempts start from a resource marked as savable.
        resource->SetFlags(Resource::kFlagCanBeSaved);
        if (resource->GetType() == ResourceType::Script)
            static_cast<Script*>(resource)->SetSource(String("x = 1"));
        // The process ID keeps test runs going on at the same time from sharing a file.
        const std::string writable = ::testing::TempDir() + "corvane_save_" + std::to_string(getpid());
        // Saving to a normal file first shows that the resource itself can be saved, so the
        // failure that follows comes from the device.
        EXPECT_TRUE(resource->Save(String(writable.c_str()))) << "resource type " << resource->GetType();
        EXPECT_FALSE(resource->Save(String("/dev/full"))) << "resource type " << resource->GetType();
        std::remove(writable.c_str());
        resource->Release();
    }
}

} // namespace
