// 1,000 cursor positions hit-tested over 10,000 visible roots (some rotated, which hit testing
// does not look at), against a plain loop over the same rectangles, taken in the same order from
// the top, with the same point-in-rectangle test. Prints `ratio hud_hit_test_10k_vs_plain_loop
// VALUE` (our best pass / the reference's best).

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdio>
#include <ctime>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

constexpr int kRoots = 10000;
constexpr int kPoints = 1000;
constexpr int kRounds = 15;

double Seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A small deterministic generator, so that both sides see the same scene run after run.
struct Random {
    unsigned state = 12345u;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

struct Rectangle {
    float x, y, w, h, ox, oy;
};

// The top-most rectangle holding the point, from the end of the list.
int PlainHit(const std::vector<Rectangle>& rectangles, float px, float py)
{
    for (int i = static_cast<int>(rectangles.size()); i-- > 0;) {
        const Rectangle& r = rectangles[i];
        float cx = r.x + r.ox * r.w / 2.0f;
        float cy = r.y + r.oy * r.h / 2.0f;
        float hw = r.w / 2.0f;
        float hh = r.h / 2.0f;
        if (cx - hw <= px && px <= cx + hw && cy - hh <= py && py <= cy + hh)
            return i;
    }
    return -1;
}

} // namespace

int main()
{
    Log::Enable(0);
    Kernel::GetInstance()->Init(1);
    HUDTree* tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
    Random random;
    for (int i = 0; i < kRoots; ++i) {
        HUDElement* e = tree->CreateComponent(HUDComponentType::Button, nullptr);
        e->position = Vector2(random.Next() * 2.0f - 1.0f, random.Next() * 2.0f - 1.0f);
        e->SetSize(Vector2(0.01f + random.Next() * 0.05f, 0.01f + random.Next() * 0.05f));
        e->origin = static_cast<u8>(i % 9);
        e->SetZOrder(static_cast<u8>(random.Next() * 255.0f));
        if (i % 4 == 0)
            e->rotation = random.Next() * 6.0f;
    }
    std::vector<Rectangle> rectangles;
    std::vector<HUDElement*> order;
    for (HUDElement* e : tree->GetRootList()) {
        Vector2 o = e->GetOriginOffset();
        rectangles.push_back({e->position.x, e->position.y, e->size.x, e->size.y, o.x, o.y});
        order.push_back(e);
    }
    std::vector<Vector2> points;
    for (int i = 0; i < kPoints; ++i)
        points.emplace_back(random.Next() * 2.2f - 1.1f, random.Next() * 2.2f - 1.1f);

    double ours = 1e9;
    double reference = 1e9;
    int agree = 0;
    int hits = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<HUDElement*> found(kPoints);
        double start = Seconds();
        for (int i = 0; i < kPoints; ++i)
            found[i] = tree->GetComponentAtPoint(points[i]);
        double t = Seconds() - start;
        if (t < ours)
            ours = t;
        std::vector<int> plain(kPoints);
        start = Seconds();
        for (int i = 0; i < kPoints; ++i)
            plain[i] = PlainHit(rectangles, points[i].x, points[i].y);
        t = Seconds() - start;
        if (t < reference)
            reference = t;
        agree = 0;
        hits = 0;
        for (int i = 0; i < kPoints; ++i) {
            HUDElement* expected = plain[i] >= 0 ? order[plain[i]] : nullptr;
            agree += found[i] == expected ? 1 : 0;
            hits += expected != nullptr ? 1 : 0;
        }
    }
    tree->Release();
    Kernel::GetInstance()->Shutdown();
    printf("hud_hit_test_10k: %.1f us for %d points, plain loop: %.1f us (%d of %d answers agree, %d hits)\n",
           ours * 1e6, kPoints, reference * 1e6, agree, kPoints, hits);
    printf("ratio hud_hit_test_10k_vs_plain_loop %.3f\n", ours / reference);
    return agree == kPoints ? 0 : 1;
}
