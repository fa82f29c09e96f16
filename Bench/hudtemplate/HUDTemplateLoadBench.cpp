// A HUD template of 4,000 containers all named "a", loaded (the loader names them a, a0, a00 and
// so on; a name may take at most 4,096 added "0"s), against the same template with those names
// already written in the file: the same elements and names, so the ratio is what making repeated
// names free costs. Either template failing to load all its elements stops the program. Prints
// `ratio hud_template_4k_repeated_names_vs_distinct VALUE`.

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "ResourceWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace Corvane::EngineCore;
using Corvane::Tools::ResourceWriter;

constexpr int kElements = 4000;
constexpr int kRounds = 3;

void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutString(std::string& out, const std::string& text)
{
    Put32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

void PutSection(std::string& out, const std::string& body)
{
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
}

// Version 1: a container's record is the common part alone.
std::string TemplateFile(bool repeated)
{
    std::string elements;
    Put32(elements, kElements);
    for (int i = 0; i < kElements; ++i) {
        PutString(elements, repeated ? std::string("a") : "a" + std::string(i, '0'));
        elements.push_back(1); // container
        PutString(elements, "");
        Put32(elements, 0x3);
        for (int f = 0; f < 6; ++f)
            Put32(elements, 0); // position, size, rotation, reserved
        elements.append(4, '\0'); // opacity, fill, shape, z-order
        for (int c = 0; c < 3; ++c)
            Put32(elements, 0xFFFFFFFFu);
        PutString(elements, ""); // background image
    }
    std::string body;
    std::string initial;
    PutString(initial, "");
    PutSection(body, initial);
    PutSection(body, elements);
    PutSection(body, std::string(2, '\0'));
    PutSection(body, std::string(2, '\0'));
    return ResourceWriter::File(ResourceWriter::kTagQvX, 1, body);
}

double LoadSeconds(const char* name, u32& elements)
{
    Kernel* kernel = Kernel::GetInstance();
    auto* hudTemplate =
        static_cast<HUDTemplate*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::HUDTemplate));
    hudTemplate->SetName(String(name));
    const auto start = std::chrono::steady_clock::now();
    hudTemplate->Load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    elements = hudTemplate->GetElementCount();
    hudTemplate->Release();
    return seconds;
}

void TemplateRepeatedNames(benchmark::State& state)
{
    Log::Enable(0);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    const std::string folder = "/tmp/corvane_bench_hud_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder + "Resources/HUD");
    kernel->SetDataFolder(String(folder.c_str()));
    ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "HUD/", "Repeated", "hud"), TemplateFile(true));
    ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "HUD/", "Distinct", "hud"), TemplateFile(false));
    double bestOurs = 1e30;
    double bestReference = 1e30;
    u32 ours = 0;
    u32 reference = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            bestOurs = std::min(bestOurs, LoadSeconds("Repeated", ours));
            bestReference = std::min(bestReference, LoadSeconds("Distinct", reference));
        }
    }
    kernel->Shutdown();
    std::filesystem::remove_all(folder);
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("elements: repeated names %u, distinct names %u\n", ours, reference);
        if (ours != kElements || reference != kElements)
            std::abort();
        std::printf("ratio hud_template_4k_repeated_names_vs_distinct %.3f\n", bestOurs / bestReference);
    }
}

} // namespace

BENCHMARK(TemplateRepeatedNames)->Iterations(1)->Unit(benchmark::kMillisecond);
