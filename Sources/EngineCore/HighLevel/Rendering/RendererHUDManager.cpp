/*
 * Draws trees of HUD components through a GFXDevice, in a space where the screen runs from -1 to 1
 * with y pointing up. Trees are queued with a reference held on them, then drawn either into the
 * render maps of their outputs or straight to the current target. Both paths first set the shared
 * frame state (aspect, text shadow offset, drawing device, current tree) and then hand root
 * elements to DrawComponent, which recurses into containers and list cells. Clipping travels down
 * as a rectangle plus the fractions already cut from its sides. A flushing Render empties the
 * queue, so offscreen outputs have to be drawn before it.
 */
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/WaveModifier.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

using Rect = RendererHUDManager::Rect;
using ClipFractions = RendererHUDManager::ClipFractions;

// The shape codes DrawShape knows. An element with another code gets no background, border or
// media picture, while its text, icons and list rows are still drawn.
constexpr u8 kShapeRectangle = 0;
constexpr u8 kShapeRoundRectangle = 1;
constexpr u8 kShapeEllipse = 2;
constexpr u8 kFilteringDefault = 4;
// Cursor position that means no cursor, used for edits without focus and for the shadow pass of a
// text.
constexpr u16 kNoCursor = 0xFFFF;
constexpr f32 kFullTurn = 6.2831855f;

// The scroll bar's images, in the order the HUD keeps them.
enum ScrollBarImage : u32 {
    // These are plain indexes into listScrollBarImages, so changing the order here swaps pictures
    // on screen.
    kBackgroundTop, kBackgroundMiddle, kBackgroundBottom, kThumbTop, kThumbMiddle, kThumbBottom, kArrowTop,
    kArrowBottom
};

f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Alpha sits in the lowest byte of a color: 0xFFFFFF40 gives 64/255, about 0.25.
f32 Alpha(u32 color) { return f32(color & 0xFF) / 255.0f; }
// Replaces the alpha instead of multiplying it, so a caller that fades a color has to multiply the
// old alpha in itself. The result is truncated: 0.5 becomes 127.
u32 WithAlpha(u32 color, f32 alpha) { return (color & 0xFFFFFF00u) | u32(Clamp01(alpha) * 255.0f); }
f32 Width(const Rect& r) { return r.right - r.left; }
f32 Height(const Rect& r) { return r.top - r.bottom; }

// The rectangle left once the fractions are cut away.
Rect Shrink(const Rect& r, const ClipFractions& cut)
{
    // Each fraction is a share of r's own size. A rectangle from -1 to 1 with a left cut of 0.25
    // is 2 wide and starts at -0.5 afterwards.
    const f32 w = Width(r), h = Height(r);
    return Rect{r.left + w * cut.left, r.bottom + h * cut.bottom, r.right - w * cut.right, r.top - h * cut.top};
}

// The share of r on each side that lies outside the visible rectangle.
ClipFractions CutAgainst(const Rect& r, const Rect& visible)
{
    // With r from 0 to 2 and visible from 0.5 to 1.5, left and right both come out as 0.25. A side
    // that lies inside gives a negative share, clamped to 0, and a rectangle wholly outside gets a
    // 1 on one side, which CoversAll then catches.
    ClipFractions cut;
    const f32 w = Width(r), h = Height(r);
    // A rectangle without width or height keeps the default fractions on that axis, which avoids
    // dividing by zero.
    if (w > 0.0f) {
        cut.left = Clamp01((visible.left - r.left) / w);
        cut.right = Clamp01((r.right - visible.right) / w);
    }
    if (h > 0.0f) {
        cut.bottom = Clamp01((visible.bottom - r.bottom) / h);
        cut.top = Clamp01((r.top - visible.top) / h);
    }
    return cut;
}

// Opposite cuts are added because they can meet: 0.6 from the left and 0.4 from the right leave
// nothing. The limit lies just under 1 to absorb rounding.
bool CoversAll(const ClipFractions& cut) { return cut.left + cut.right > 0.999f || cut.bottom + cut.top > 0.999f; }

// A part given in the component's 0..1 units (y up), placed on its screen rectangle.
Rect PartOf(const Rect& r, f32 u0, f32 v0, f32 u1, f32 v1)
{
    // v counts from the bottom edge, so v0 = 0 and v1 = 0.1 pick the lowest tenth of the
    // rectangle.
    const f32 w = Width(r), h = Height(r);
    return Rect{r.left + w * u0, r.bottom + h * v0, r.left + w * u1, r.bottom + h * v1};
}

// A format missing from this list counts as opaque, and IsScreenCovered will then accept an image
// that uses it. A new format with alpha has to be added here.
bool FormatHasAlpha(u8 format)
{
    switch (format) {
    case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26: case 27: case 28: case 30:
    case 31: case 33:
        return true;
    default:
        return false;
    }
}

// The pixel size of what a render target draws into.
void TargetSize(const GFXRenderTarget* target, u32& width, u32& height)
{
    // Both sizes stay 0 when there is no target or no context, and callers have to cope with that
    // before dividing.
    width = height = 0;
    if (target == nullptr)
        return;
    // Offscreen sizes win over the context's, but only once they have been set; a zero width falls
    // through to the context.
    if (target->GetOffscreenRendering() && target->GetOffscreenWidth() != 0) {
        width = target->GetOffscreenWidth();
        height = target->GetOffscreenHeight();
    } else if (const GFXDeviceContext* context = target->GetContext()) {
        width = context->iWidth;
        height = context->iHeight;
    }
}

} // namespace

RendererHUDManager::RendererHUDManager() { cursorTimer.Reset(); }

// Gives back the references of trees that no flush has released.
RendererHUDManager::~RendererHUDManager() { Clear(); }

// Null without an owner. Render and RenderOffscreenOutputs take that as nothing to draw and still
// return true.
GFXDevice* RendererHUDManager::Device() const { return owner != nullptr ? owner->GetDevice() : nullptr; }

// A tree is listed once however often it is added, so it is drawn once per frame and the single
// Release in Clear matches the single AddRef here.
void RendererHUDManager::AddTree(HUDTree* tree)
{
    if (tree == nullptr)
        return;
    for (const HUDTree* listed : trees)
        if (listed == tree)
            return;
    // The reference is taken only after the list has accepted the tree; otherwise a failed Add
    // would leave a reference that Clear cannot find.
    if (trees.Add(tree) != kInvalidIndex)
        tree->AddRef();
}

// Balances the AddRef made by AddTree. Emptying the list keeps a second call from releasing the
// same trees again.
void RendererHUDManager::Clear()
{
    for (HUDTree* tree : trees)
        tree->Release();
    trees.RemoveAll(false, true);
}

void RendererHUDManager::SetHUDAspect(f32 aspect)
{
    hudAspect = aspect;
    // A near-zero aspect gives an inverse of 0 instead of a division by zero. Aspect-invariant
    // components, check icons and list icons then get zero width.
    inverseHUDAspect = std::fabs(aspect) < 1e-6f ? 0.0f : 1.0f / aspect;
}

// The color's alpha counts squared, unlike in WithAlpha. An alpha byte of 128 at full opacity
// gives 128 x 128 / 255, so 64, and opacity 0.5 brings that down to 32.
u32 RendererHUDManager::FadeColor(u32 color, f32 opacity)
{
    const f32 a = Alpha(color);
    f32 alpha = 255.0f * a * a * opacity;
    alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
    return (color & 0xFFFFFF00u) | u32(alpha);
}

Rect RendererHUDManager::PlaceByOrigin(u8 origin, const Vector2& c, f32 w, f32 h)
{
    // Starts centred on c; the tables below then move an axis only where their entry is not 0.
    Rect r{c.x - w * 0.5f, c.y - h * 0.5f, c.x + w * 0.5f, c.y + h * 0.5f};
    // Left, right, top and bottom alone, then the four corners.
    static constexpr i8 kHorizontal[9] = {0, 1, -1, 0, 0, 1, -1, 1, -1};
    // A positive entry puts c on the left or bottom edge, a negative one on the right or top edge.
    // Origin 5 is {1, -1}, so c is the top-left corner: c = (0, 0) with w = 1 and h = 0.5 gives
    // left 0, right 1, bottom -0.5, top 0.
    static constexpr i8 kVertical[9] = {0, 0, 0, -1, 1, -1, -1, 1, 1};
    // Unknown origins fall back to 0, the centred placement, which also keeps the index inside
    // both tables.
    const u32 index = origin < 9 ? origin : 0;
    if (kHorizontal[index] > 0)
        r.left = c.x, r.right = c.x + w;
    else if (kHorizontal[index] < 0)
        r.left = c.x - w, r.right = c.x;
    if (kVertical[index] > 0)
        r.bottom = c.y, r.top = c.y + h;
    else if (kVertical[index] < 0)
        r.bottom = c.y - h, r.top = c.y;
    return r;
}

// Screen covering ---------------------------------------------------------------------------

bool RendererHUDManager::IsScreenCovered() const
{
    // Looks for one root element that fills the screen by itself. Children are not examined, and
    // several elements that cover the screen together do not count, so false means that no single
    // cover was found.
    for (const HUDTree* tree : trees)
        for (const HUDElement* e : tree->GetRootList()) {
            // The screen is 2 units wide and high, hence the size limit just under 2. An opacity
            // wave could make the element see-through later, and the width of an aspect-invariant
            // element is not simply its size, so both are passed over.
            if ((e->flags & HUDElement::kFlagVisible) == 0 || e->shapeType != kShapeRectangle || e->opacity != 255 ||
                (e->backgroundColor & 0xFF) != 255 || e->opacityWave != nullptr ||
                (e->flags & HUDElement::kFlagAspectInvariant) != 0 || e->size.x < 1.999f || e->size.y < 1.999f)
                continue;
            if (e->backgroundImage != nullptr && FormatHasAlpha(e->backgroundImage->GetFormat()))
                continue;
            // A root element's parent is the whole screen, with centre 0 and half size 1, so
            // position and size are already screen units here.
            const Rect r = PlaceByOrigin(e->origin, e->position, e->size.x, e->size.y);
            if (r.left <= -0.999f && r.bottom <= -0.999f && r.right >= 0.999f && r.top >= 0.999f)
                return true;
        }
    return false;
}

// The frame ---------------------------------------------------------------------------------

bool RendererHUDManager::Render(bool flush)
{
    GFXDevice* device = Device();
    if (device == nullptr)
        return true;
    TargetSize(device->GetCurrentRenderTarget(), frameWidth, frameHeight);
    // The screen spans 2 units, so 3 / width is one and a half pixels: 3 / 1920 is about 0.00156.
    // The negative y moves the shadow down. An unknown size gives no offset on that axis.
    textShadowOffset = Vector2(frameWidth != 0 ? 3.0f / f32(frameWidth) : 0.0f,
                               frameHeight != 0 ? -3.0f / f32(frameHeight) : 0.0f);
    GFXDevice::InputDatas& inputs = device->GetInputs();
    // These are copies, while inputs is a reference into the device, so the values from before the
    // 2D pass can be put back at the end.
    const Matrix44 view = inputs.mView, view2 = inputs.mView2, projection = inputs.mProjection;

    f32 pixelAspect = device->GetInternals().fPixelAspectRatio;
    // An unset ratio counts as square pixels; it is used as a divisor for Begin2D below.
    if (std::fabs(pixelAspect) < 1e-6f)
        pixelAspect = 1.0f;
    Kernel* kernel = Kernel::GetInstance();
    // The aspect comes from the kernel's main target, not from the current one that gave the frame
    // size. Without a main target the aspect set earlier stays in force.
    if (const GFXRenderTarget* main = kernel != nullptr ? kernel->GetMainRenderTarget() : nullptr) {
        u32 w = 0, h = 0;
        TargetSize(main, w, h);
        const i16 rotation = device->GetViewportRotation();
        // A quarter turn exchanges the sides as the viewer sees them: a full 1920 by 1080 viewport
        // has an aspect of about 1.78, and 0.5625 once turned.
        if (rotation == 90 || rotation == -90) {
            const u32 swapped = w;
            w = h, h = swapped;
        }
        const GFXRenderTarget::Viewport& vp = main->GetViewport();
        const f32 divisor = vp.height * f32(h);
        SetHUDAspect(std::fabs(divisor) < 1e-6f ? 0.0f : (vp.width * f32(w)) / divisor * pixelAspect);
    }

    if (device->Begin2D(0, horizontalScale / pixelAspect)) {
        device->EnableColorWrite(true);
        // With depth off, order decides what lies on top: later trees are drawn over earlier ones,
        // and later elements over earlier ones in the same list.
        device->SetDepthTestAndWrite(false, false);
        // drawingDevice and currentTree are valid only during the pass. DrawComponent does nothing
        // without a device, and currentTree supplies the wave clock, focus, default font and
        // shadow color.
        drawingDevice = device;
        for (HUDTree* tree : trees) {
            currentTree = tree;
            // Roots start with the whole screen as parent, no clip rectangle and full opacity.
            for (HUDElement* e : tree->GetRootList())
                if ((e->flags & HUDElement::kFlagVisible) != 0 && e->opacity != 0)
                    DrawComponent(e, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), nullptr, 1.0f, ClipFractions{});
        }
        currentTree = nullptr;
        drawingDevice = nullptr;
        device->End2D();
    }
    // Trees are released even when nothing could be drawn: a kept reference would outlive the frame.
    if (flush)
        Clear();
    inputs.mView = view;
    inputs.mView2 = view2;
    inputs.mProjection = projection;
    return true;
}

// One component -----------------------------------------------------------------------------

RendererHUDManager::Rect RendererHUDManager::SnapToPixels(const Rect& r) const
{
    // Works in the device's viewport pixels, so it has to run during a pass. Without a device both
    // sizes are 0 and the rectangle comes back unchanged.
    const f32 w = drawingDevice != nullptr ? drawingDevice->fViewportWidth : 0.0f;
    const f32 h = drawingDevice != nullptr ? drawingDevice->fViewportHeight : 0.0f;
    auto snap = [](f32 x, f32 pixels) {
        if (pixels < 1.0f)
            return x;
        // Maps -1..1 to pixels, rounds to the nearest index and returns that pixel's centre. With
        // 100 pixels, x = 0 gives p = 50 and lands on 50.5, which is 0.01. Equal inputs give equal
        // outputs, so neighbours that share an edge still share it.
        const f32 p = (x + 1.0f) * 0.5f * pixels;
        f32 index = std::floor(p);
        if (p - index > 0.5f)
            index += 1.0f;
        return (index + 0.5f) / pixels * 2.0f - 1.0f;
    };
    return Rect{snap(r.left, w), snap(r.bottom, h), snap(r.right, w), snap(r.top, h)};
}

void RendererHUDManager::DrawComponent(HUDElement* e, const Vector2& parentCentre, const Vector2& parentHalfSize,
                                       const Rect* clip, f32 parentOpacity, const ClipFractions& fractions)
{
    if (e == nullptr || drawingDevice == nullptr)
        return;
    // Opacity multiplies down the tree: a component at 128 inside a parent at 0.5 is drawn at
    // about 0.25.
    f32 o = f32(e->opacity) / 255.0f * parentOpacity;
    // The wave is evaluated at the tree's own clock and scales the opacity, so it also reaches the
    // children through o.
    if (e->opacityWave != nullptr && currentTree != nullptr) {
        WaveModifier wave;
        wave.kind = e->opacityWave->type;
        wave.base = e->opacityWave->base;
        wave.amplitude = e->opacityWave->amplitude;
        wave.phase = e->opacityWave->phase;
        wave.frequency = e->opacityWave->frequency;
        o = Clamp01(o * Math::EvaluateWave(wave, currentTree->GetWaveClock()));
    }
    // Written as a negated test so that a NaN opacity is rejected too. Returning here skips the
    // children, which would inherit this opacity.
    if (!(o >= 1e-6f))
        return;

    // Positions count in half sizes of the parent: with its centre at 0.5 and half size 0.5, a
    // position of -1 lands on 0, the parent's left edge. Likewise a size of 2 fills the parent.
    const Vector2 c(e->position.x * parentHalfSize.x + parentCentre.x, e->position.y * parentHalfSize.y + parentCentre.y);
    const f32 h = e->size.y * parentHalfSize.y;
    // Aspect invariant: height x (size x / size y) x inverse aspect, without dividing by the height.
    const f32 w = (e->flags & HUDElement::kFlagAspectInvariant) != 0 ? e->size.x * parentHalfSize.y * inverseHUDAspect
                                                                     : e->size.x * parentHalfSize.x;
    Rect r = PlaceByOrigin(e->origin, c, w, h);
    // A component wholly off screen is dropped together with its children, even those placed so
    // that they would reach back onto it.
    if (r.right < -1.0f || r.left > 1.0f || r.top < -1.0f || r.bottom > 1.0f)
        return;

    // The fractions belong to clip, not to this component, so the two have to be passed on as a
    // pair. Shrinking clip by them gives what is still visible, and CutAgainst turns that into
    // shares of r. If 0.5..1 is visible and r runs from 0.25 to 1.25, left and right are both
    // 0.25.
    ClipFractions cut = fractions;
    if (clip != nullptr) {
        cut = CutAgainst(r, Shrink(*clip, fractions));
        if (CoversAll(cut))
            return;
    }
    // Snapping follows the cut but precedes the Drawn record, so content and children are laid out
    // from the snapped rectangle.
    if ((e->flags & HUDElement::kFlagPixelAligned) != 0)
        r = SnapToPixels(r);

    Drawn d{e, r, cut, o, Vector2((r.left + r.right) * 0.5f, (r.bottom + r.top) * 0.5f),
            Vector2(Width(r) * 0.5f, Height(r) * 0.5f)};

    // Background.
    if (Alpha(e->backgroundColor) * o > 1e-6f) {
        ClipFractions shown = cut;
        bool skip = false;
        if (e->kind == HUDComponentType::Progress) {
            // The unfilled share is cut from the end the bar grows towards. A value of 51 hides
            // 0.8; direction 0 cuts it from the right, 1 from the left, 2 from the top and 3 from
            // the bottom. Other directions show the whole background.
            const f32 hidden = 1.0f - f32(e->progressValue) / 255.0f;
            f32* side[4] = {&shown.right, &shown.left, &shown.top, &shown.bottom};
            // Both cuts are measured from the same edge, so the larger one contains the smaller
            // and they are not added.
            if (e->direction < 4 && *side[e->direction] < hidden)
                *side[e->direction] = hidden;
            skip = CoversAll(shown);
        }
        if (!skip)
            DrawShape(d, r, true, FadeColor(e->backgroundColor, o), e->backgroundImage, e->addressingModeU == 1,
                      e->backgroundUVOffset.x, e->backgroundUVOffset.y, e->backgroundUVScale.x,
                      e->backgroundUVScale.y, e->backgroundFiltering, shown);
    }

    const bool border = Alpha(e->borderColor) * o > 1e-6f;
    // A slider's border goes under its thumb; every other kind gets its border after the content,
    // on top of it.
    if (e->kind == HUDComponentType::Slider && border)
        DrawShape(d, r, false, FadeColor(e->borderColor, o), nullptr, true, 0.0f, 0.0f, 1.0f, 1.0f, kFilteringDefault,
                  cut);
    DrawContent(d);
    if (e->kind != HUDComponentType::Slider && border)
        DrawShape(d, r, false, FadeColor(e->borderColor, o), nullptr, true, 0.0f, 0.0f, 1.0f, 1.0f, kFilteringDefault,
                  cut);

    // Children come last, so they lie over the container's own background and border.
    if (e->kind != HUDComponentType::Container)
        return;
    // A clipping container passes on its own rectangle and cut. Any other container passes on the
    // pair it received, so an outer clip still applies. The pointer to the local r stays valid
    // because the recursion ends before this call returns.
    const bool clips = (e->kindFlags & HUDElement::kContainerClipChildren) != 0;
    for (HUDElement* child : e->children)
        if (child != nullptr && (child->flags & HUDElement::kFlagVisible) != 0 && child->opacity > 0)
            DrawComponent(child, d.centre, d.halfSize, clips ? &r : clip, o, clips ? cut : fractions);
}

// Drawing helpers ---------------------------------------------------------------------------

void RendererHUDManager::DrawShape(const Drawn& d, const Rect& r, bool filled, u32 color, GFXTexture* texture,
                                   bool clamp, f32 offsetU, f32 offsetV, f32 scaleU, f32 scaleV, u8 filtering,
                                   const ClipFractions& cut)
{
    const HUDElement& e = *d.element;
    const Vector2 low(r.left, r.bottom), high(r.right, r.top);
    const bool clampV = texture != nullptr ? e.addressingModeV == 1 || clamp : true;
    // Only the background follows the component's own addressing; every other texture is clamped.
    const bool clampU = clamp;
    switch (e.shapeType) {
    case kShapeRectangle:
        // The device takes the cuts as left, right, top, bottom, which is not the order of Rect's
        // own sides.
        drawingDevice->DrawRectangle(low, high, filled, color, e.blendMode, texture, clampU, e.rotation, cut.left,
                                     cut.right, cut.top, cut.bottom, offsetU, offsetV, scaleU, scaleV, clampV,
                                     filtering);
        break;
    case kShapeRoundRectangle:
        drawingDevice->DrawRoundRectangle(low, high, filled, color, e.blendMode, texture, clampU, e.rotation,
                                          cut.left, cut.right, cut.top, cut.bottom, offsetU, offsetV, scaleU, scaleV,
                                          clampV, filtering, e.cornerRadius);
        break;
    case kShapeEllipse:
        drawingDevice->DrawEllipse(low, high, filled, color, e.blendMode, texture, clampU, e.rotation, cut.left,
                                   cut.right, cut.top, cut.bottom, offsetU, offsetV, scaleU, scaleV, clampV, filtering,
                                   e.ellipseMinAngle, e.ellipseMaxAngle);
        break;
    // An unknown shape draws nothing.
    default:
        break;
    }
}

void RendererHUDManager::DrawImage(const Drawn& d, const Rect& r, u32 color, GFXTexture* texture,
                                   const ClipFractions& cut)
{
    // Unlike DrawShape this ignores the element's shape and maps the whole texture once, which
    // suits thumbs, icons, scroll bar parts and row backgrounds. Blend mode and rotation still
    // come from the element.
    drawingDevice->DrawRectangle(Vector2(r.left, r.bottom), Vector2(r.right, r.top), true, color, d.element->blendMode,
                                 texture, true, d.element->rotation, cut.left, cut.right, cut.top, cut.bottom, 0.0f,
                                 0.0f, 1.0f, 1.0f, true, kFilteringDefault);
}

// The component's font comes first, then the tree's default. Null does not yet mean there is no
// font: DrawText also asks the device for its default, while labels stop here.
GFXFont* RendererHUDManager::FontOf(const HUDElement* e) const
{
    if (e->font != nullptr)
        return e->font;
    return currentTree != nullptr ? currentTree->GetDefaultFont() : nullptr;
}

u32 RendererHUDManager::ShadowColor(const Drawn& d, u32 foreground) const
{
    const u32 shadow = currentTree != nullptr ? currentTree->GetDefaultTextShadowColor() : 0;
    const f32 s = Alpha(shadow);
    // The shadow's alpha counts squared, as in FadeColor. DrawText passes a text color that is
    // already faded, so opacity enters twice and a shadow fades faster than its text: opaque
    // colors at opacity 0.5 give the text 127 and the shadow 63.
    return WithAlpha(shadow, d.opacity * Alpha(foreground) * s * s);
}

void RendererHUDManager::DrawText(const Drawn& d, const Rect& r, const char* text, u32 color, const ClipFractions& cut,
                                  const TextSpan& span, bool shadow, bool always)
{
    const u16 first = span.first, end = span.end, cursor = span.cursor;
    const u32 cursorColor = span.cursorColor;
    const HUDElement& e = *d.element;
    // Empty text is skipped unless always is set, which edits use so that their cursor shows
    // before anything is typed.
    if (text == nullptr || (text[0] == '\0' && !always))
        return;
    GFXFont* font = FontOf(&e);
    if (font == nullptr && drawingDevice->GetDefaultFont() == nullptr)
        ReportMissingFont(e, text);
    const bool utf8 = e.textEncoding == 1;
    const bool rightToLeft = e.textDirection == 1;
    const u8 fixedCase = e.textCase == 1 ? 1 : 0;
    const u8 antialiased = (e.flags & HUDElement::kFlagAntialiasedText) != 0 ? 1 : 0;
    // List cells have no alignment of their own in the element, so they send their column's
    // through the span.
    const u8 hAlign = span.ownAlignment ? e.horizontalTextAlignment : span.horizontalAlignment;
    const u8 vAlign = span.ownAlignment ? e.verticalTextAlignment : span.verticalAlignment;
    // The shadow is drawn first so the text lands on top of it. It is the same text in a shifted
    // rectangle, without a cursor, and is skipped when either color has faded out.
    if (shadow && text[0] != '\0') {
        const u32 shadowColor = ShadowColor(d, color);
        if (Alpha(shadowColor) > 1e-6f && d.opacity * Alpha(color) > 1e-6f) {
            const Vector2 low(r.left + textShadowOffset.x, r.bottom + textShadowOffset.y);
            const Vector2 high(r.right + textShadowOffset.x, r.top + textShadowOffset.y);
            drawingDevice->DrawText(low, high, text, utf8, rightToLeft, font, shadowColor, e.rotation, e.textHeight,
                                    e.letterSpacing, e.lineSpacing, cut.top, cut.bottom, e.blendMode, hAlign, vAlign,
                                    fixedCase, kNoCursor, 0, first, end, antialiased);
        }
    }
    // Of the cuts, the device's text call is given just the top and bottom ones.
    drawingDevice->DrawText(Vector2(r.left, r.bottom), Vector2(r.right, r.top), text, utf8, rightToLeft, font, color,
                            e.rotation, e.textHeight, e.letterSpacing, e.lineSpacing, cut.top, cut.bottom, e.blendMode,
                            hAlign, vAlign, fixedCase, cursor, cursorColor, first, end, antialiased);
}

// A text without a font is not drawn: said once for the component, not every frame, whatever its
// kind.
void RendererHUDManager::ReportMissingFont(const HUDElement& e, const char* text)
{
    // Empty text leaves the flag untouched, so the warning still comes when the component first
    // has something to show.
    if (text == nullptr || text[0] == '\0' || e.missingFontReported != 0)
        return;
    // The flag lives in the element, which the drawing code holds as const, and so outlasts this
    // frame. The cast is valid as long as elements are not created const.
    const_cast<HUDElement&>(e).missingFontReported = 1;
    Log::WarningF(LogCategory::Rendering,
                  "HUD text '%.60s' is not drawn: it has no font (give the user one with hud.setDefaultFont, or "
                  "the component one of its own)",
                  text);
}

// Kind-specific content -------------------------------------------------------------------------

// A component's display range is its first byte and a count; the device takes the end.
RendererHUDManager::TextSpan RendererHUDManager::DisplayRange(const HUDElement& e)
{
    TextSpan span;
    span.first = e.textRangeStart;
    // textRangeEnd is added as a count: start 10 and count 5 end at 15. The sum is made in 32 bits
    // and capped, because 100 + 0xFFFF cast straight to 16 bits would wrap to 99, before the
    // start.
    const u32 end = u32(e.textRangeStart) + e.textRangeEnd;
    span.end = u16(end > 0xFFFF ? 0xFFFF : end);
    return span;
}

void RendererHUDManager::DrawContent(const Drawn& d)
{
    HUDElement& e = *d.element;
    // Already carries the component's opacity; kinds that draw through their own helper work out
    // their colors again there.
    const u32 foreground = FadeColor(e.foregroundColor, d.opacity);
    switch (e.kind) {
    case HUDComponentType::Button:
        DrawText(d, d.rect, e.text.GetBuffer(), foreground, d.cut, TextSpan{}, true, false);
        break;
    case HUDComponentType::Label:
        // A label draws with its own font or the user's, never with the device's.
        if (FontOf(&e) != nullptr)
            DrawText(d, d.rect, e.text.GetBuffer(), foreground, d.cut, DisplayRange(e), true, false);
        else
            ReportMissingFont(e, e.text.GetBuffer());
        break;
    case HUDComponentType::Edit: {
        u16 cursor = kNoCursor;
        u32 cursorColor = 0;
        if (currentTree != nullptr && currentTree->GetFocus() == &e) {
            cursor = e.GetEditCursorPosition(false);
            // The cursor pulses along a sine, one cycle per unit of t. At t = 0.25 it has the full
            // alpha of the text; from 0.5 to 1 the sine is negative and WithAlpha clamps it to 0,
            // so the cursor is hidden for half of each cycle.
            const f32 t = cursorTimer.Update();
            cursorColor = WithAlpha(foreground, std::sin(kFullTurn * t) * Alpha(foreground));
        }
        // Declared outside the branch because text below may point into its buffer until DrawText
        // returns.
        String shown;
        if ((e.kindFlags & HUDElement::kEditSecure) != 0) {
            // One asterisk per byte: a character of several bytes shows as several.
            const u32 bytes = e.text.GetCharacterCount();
            Array<char> stars;
            // One extra element holds the terminating zero. If the array cannot grow, shown stays
            // empty, and the plain text is still not used for a secure edit.
            if (stars.AddEmpty(bytes + 1, false) != kInvalidIndex) {
                for (u32 i = 0; i < bytes; ++i)
                    stars[i] = '*';
                stars[bytes] = '\0';
                shown = String(stars.GetItems());
            }
        }
        const char* text = (e.kindFlags & HUDElement::kEditSecure) != 0 ? shown.GetBuffer() : e.text.GetBuffer();
        TextSpan span = DisplayRange(e);
        span.cursor = cursor;
        span.cursorColor = cursorColor;
        DrawText(d, d.rect, text != nullptr ? text : "", foreground, d.cut, span, false, true);
        break;
    }
    case HUDComponentType::Slider:
        DrawSliderThumb(d);
        break;
    case HUDComponentType::Check:
        DrawCheck(d);
        break;
    case HUDComponentType::List:
        DrawList(d);
        break;
    case HUDComponentType::Movie:
    case HUDComponentType::CameraView:
    case HUDComponentType::RenderMap:
    case HUDComponentType::PixelMap:
        DrawMedia(d);
        break;
    // Containers and progress bars have nothing to add here: DrawComponent draws the children of
    // the one and the filled part of the other.
    default:
        break;
    }
}

void RendererHUDManager::DrawSliderThumb(const Drawn& d)
{
    const HUDElement& e = *d.element;
    const f32 w = Width(d.rect), h = Height(d.rect);
    // The thumb's place is the one hit testing finds it at.
    const f32 q = w > 0.0f ? h / w * inverseHUDAspect : 0.0f;
    const Vector2 low = e.GetSliderThumbMin(q), high = e.GetSliderThumbMax(q);
    const Rect thumb = PartOf(d.rect, low.x, low.y, high.x, high.y);
    // The thumb gets its own fractions, because the slider's cut is measured in the slider's size
    // and not in the thumb's.
    const ClipFractions cut = CutAgainst(thumb, Shrink(d.rect, d.cut));
    if (!CoversAll(cut))
        DrawImage(d, thumb, FadeColor(e.foregroundColor, d.opacity), e.firstImage, cut);
}

void RendererHUDManager::DrawCheck(const Drawn& d)
{
    const HUDElement& e = *d.element;
    const Rect visible = Shrink(d.rect, d.cut);
    // Height times inverse aspect gives a width that looks square: 0.18 high at 16:9 is about 0.10
    // wide.
    const f32 side = Height(d.rect) * inverseHUDAspect;
    const Rect icon{d.rect.left, d.rect.bottom, d.rect.left + side, d.rect.top};
    GFXTexture* image = e.GetCheckState() ? e.firstImage : e.secondImage;
    const ClipFractions iconCut = CutAgainst(icon, visible);
    // The icon is tinted mid grey with the plain opacity as alpha, not the squared form of
    // FadeColor. Without an image its space stays empty and the text does not move left.
    if (image != nullptr && !CoversAll(iconCut))
        DrawImage(d, icon, WithAlpha(0x80808000u, d.opacity), image, iconCut);
    const Rect text{icon.right, d.rect.bottom, d.rect.right, d.rect.top};
    // A box no wider than its icon has no room for text.
    if (Width(text) > 0.0f)
        DrawText(d, text, e.text.GetBuffer(), FadeColor(e.foregroundColor, d.opacity), CutAgainst(text, visible),
                 TextSpan{}, true, false);
}

void RendererHUDManager::DrawMedia(const Drawn& d)
{
    HUDElement& e = *d.element;
    GFXTexture* texture = nullptr;
    Vector2 offset(0.0f, 0.0f), scale(1.0f, 1.0f);
    switch (e.kind) {
    case HUDComponentType::Movie:
        // The frame may fill just part of its texture, so the scale keeps the rest out of view: a
        // 640 by 360 frame in a 1024 by 512 texture gives 0.625 and about 0.703.
        if (e.movie != nullptr && (texture = e.movie->GetTexture()) != nullptr && e.movie->GetTextureWidth() != 0 &&
            e.movie->GetTextureHeight() != 0)
            scale = Vector2(f32(e.movie->GetFrameWidth()) / f32(e.movie->GetTextureWidth()),
                            f32(e.movie->GetFrameHeight()) / f32(e.movie->GetTextureHeight()));
        break;
    case HUDComponentType::CameraView: {
        Kernel* kernel = Kernel::GetInstance();
        VIDDevice* video = kernel != nullptr ? kernel->GetVIDDevice() : nullptr;
        // These stay 0 without a video device, so the size test below returns before video is
        // dereferenced.
        u16 width = 0, height = 0;
        if (video != nullptr)
            video->GetCaptureSize(width, height);
        // Without a capture there is nothing to show.
        if (width == 0 || height == 0 || (texture = video->GetCaptureTexture()) == nullptr)
            return;
        if (texture->GetWidth() != 0 && texture->GetHeight() != 0)
            scale = Vector2(f32(width) / f32(texture->GetWidth()), f32(height) / f32(texture->GetHeight()));
        break;
    }
    case HUDComponentType::RenderMap:
        texture = e.renderMap != nullptr ? e.renderMap->GetTexture() : nullptr;
        break;
    case HUDComponentType::PixelMap:
        texture = e.pixelMap != nullptr ? e.pixelMap->GetTexture() : nullptr;
        offset = e.pixelMapUVOffset;
        scale = e.pixelMapUVScale;
        break;
    default:
        return;
    }
    // Drawn as the component's shape, so a picture can appear in an ellipse or a rounded
    // rectangle. The camera view returns early when it has no texture; the other kinds come here
    // with a null one.
    DrawShape(d, d.rect, true, FadeColor(e.foregroundColor, d.opacity), texture, true, offset.x, offset.y, scale.x,
              scale.y, kFilteringDefault, d.cut);
}

// Lists ----------------------------------------------------------------------------------------

void RendererHUDManager::DrawList(const Drawn& d)
{
    HUDElement& e = *d.element;
    // Scrolling is brought up to date first, since the visible rows and the thumb are both read
    // from it afterwards.
    e.UpdateListScrolling();
    f32 hiddenTop = 0.0f, hiddenBottom = 0.0f;
    const i32 first = e.GetListFirstVisibleItem(hiddenTop);
    const i32 last = e.GetListLastVisibleItem(hiddenBottom);
    // Drawn before the early return, so a list without visible rows still shows its bar.
    DrawListScrollBar(d);
    if (first < 0 || last < first)
        return;
    const Rect visible = Shrink(d.rect, d.cut);
    // The extra test against the item count keeps the row index inside the list even if last lies
    // beyond it.
    for (i32 row = first; row <= last && u32(row) < e.listItems.GetCount(); ++row) {
        Vector2 low, high;
        // Cell frames come in -1..1 of the list, while PartOf wants 0..1, so a y of 0.5 becomes
        // 0.75. Column 0 serves for the vertical extent; the row itself runs from the left edge to
        // the scroll bar.
        e.GetListCellFrame(u32(row), 0, low, high);
        const Rect rowRect = PartOf(d.rect, 0.0f, (low.y + 1.0f) * 0.5f, 1.0f - e.listScrollBarWidth,
                                    (high.y + 1.0f) * 0.5f);
        // The first and last rows are cut where they leave the list.
        const ClipFractions cut = CutAgainst(rowRect, visible);
        if (!CoversAll(cut))
            DrawListRow(d, u32(row), cut);
    }
}

void RendererHUDManager::DrawListScrollBar(const Drawn& d)
{
    const HUDElement& e = *d.element;
    f32 fade = e.GetListScrollBarVisibility() * d.opacity;
    // Alpha is scaled linearly here, without the squaring of FadeColor. At full visibility the
    // color passes through untouched, which avoids rounding its alpha.
    auto scaled = [&](u32 color) { return fade < 1.0f ? WithAlpha(color, Alpha(color) * fade) : color; };
    const u32 background = scaled(e.listScrollBarBackgroundColor);
    const u32 thumbColor = scaled(e.listScrollBarForegroundColor);
    const u32 arrowColor = scaled(e.listScrollBarArrowColor);
    const Rect visible = Shrink(d.rect, d.cut);
    // Heights are shares of the list's height, and the column is the rightmost listScrollBarWidth
    // of it. Parts without height, or wholly clipped, are dropped.
    auto part = [&](f32 v0, f32 v1, GFXTexture* image, u32 color) {
        const Rect r = PartOf(d.rect, 1.0f - e.listScrollBarWidth, v0, 1.0f, v1);
        const ClipFractions cut = CutAgainst(r, visible);
        if (!CoversAll(cut) && Height(r) > 0.0f)
            DrawImage(d, r, color, image, cut);
    };
    GFXTexture* const* images = e.listScrollBarImages;
    const f32 a = e.listArrowHeight;

    // The column between the arrows: caps just inside them, the middle over the rest.
    f32 middleLow = a, middleHigh = 1.0f - a;
    if (images[kBackgroundBottom] != nullptr) {
        part(a, 2.0f * a, images[kBackgroundBottom], background);
        middleLow += a;
    }
    if (images[kBackgroundTop] != nullptr) {
        part(1.0f - 2.0f * a, 1.0f - a, images[kBackgroundTop], background);
        middleHigh -= a;
    }
    // Tall arrows can use up the column: at 0.3 with both caps the middle would run from 0.6 down
    // to 0.4, so it is left out.
    if (middleHigh > middleLow)
        part(middleLow, middleHigh, images[kBackgroundMiddle], background);
    part(0.0f, a, images[kArrowBottom], arrowColor);
    part(1.0f - a, 1.0f, images[kArrowTop], arrowColor);

    // The thumb, where hit testing finds it.
    const f32 top = e.GetListScrollBarThumbMax().y, bottom = e.GetListScrollBarThumbMin().y;
    const f32 length = top - bottom;
    // Capped at half the thumb so that the two ends meet and do not overlap: a thumb 0.1 long with
    // arrows of 0.08 gets caps of 0.05 and no middle.
    const f32 cap = std::fmin(length * 0.5f, a);
    f32 low = bottom, high = top;
    if (images[kThumbTop] != nullptr) {
        part(top - cap, top, images[kThumbTop], thumbColor);
        high -= cap;
    }
    if (images[kThumbBottom] != nullptr) {
        part(bottom, bottom + cap, images[kThumbBottom], thumbColor);
        low += cap;
    }
    if (high - low > 1e-6f)
        part(low, high, images[kThumbMiddle], thumbColor);
}

void RendererHUDManager::DrawListRow(const Drawn& d, u32 row, const ClipFractions& rowCut)
{
    HUDElement& e = *d.element;
    const HUDElement::ListItem& item = e.listItems[row];
    const bool selected = (item.flags & HUDElement::kItemSelected) != 0;
    // Scales alpha linearly like the scroll bar, so list colors are not squared the way the
    // component's background is.
    auto faded = [&](u32 color) { return d.opacity < 1.0f ? WithAlpha(color, Alpha(color) * d.opacity) : color; };

    Vector2 low, high;
    e.GetListCellFrame(row, 0, low, high);
    const Rect rowRect =
        PartOf(d.rect, 0.0f, (low.y + 1.0f) * 0.5f, 1.0f - e.listScrollBarWidth, (high.y + 1.0f) * 0.5f);
    // Cells show inside the items area only, where hit testing finds them: columns wider than
    // the row are cut at the scroll bar.
    Rect visible = Shrink(d.rect, d.cut);
    visible.right = std::fmin(visible.right, rowRect.right);
    // Selection replaces the alternating row color. That alternation follows the item's index, not
    // its place on screen, so a row keeps its color while scrolling.
    if (selected)
        DrawImage(d, rowRect, faded(e.listSelectedItemColor), e.listSelectedBackgroundImage, rowCut);
    else
        DrawImage(d, rowRect, faded(row % 2 == 1 ? e.listOddItemColor : e.listEvenItemColor), e.listItemBackgroundImage,
                  rowCut);

    const u32 textColor = faded(selected ? e.listSelectedTextColor : e.foregroundColor);
    const u32 iconColor = WithAlpha(0x80808000u, d.opacity);
    for (u32 column = 0; column < e.listColumns.GetCount(); ++column) {
        // Reuses low and high, which held the row's extent until now; rowRect was already built
        // from them.
        e.GetListCellFrame(row, column, low, high);
        const Rect cell = PartOf(d.rect, (low.x + 1.0f) * 0.5f, (low.y + 1.0f) * 0.5f, (high.x + 1.0f) * 0.5f,
                                 (high.y + 1.0f) * 0.5f);
        const f32 cw = Width(cell), ch = Height(cell);
        if (cw <= 0.0f || ch <= 0.0f)
            continue;
        const ClipFractions cellCut = CutAgainst(cell, visible);
        if (CoversAll(cellCut))
            continue;
        // A cell shows one thing: its child, else its icon, else its text. The item's arrays may
        // be shorter than the column list, so each is checked before it is indexed.
        HUDElement* child = column < item.children.GetCount() ? item.children[column] : nullptr;
        // A hidden child still occupies its cell: the loop moves on without falling back to the
        // icon or text.
        if (child != nullptr) {
            // The cell acts as the parent, so a child of size 2 fills it, and cell with cellCut
            // forms the clip pair DrawComponent expects.
            if ((child->flags & HUDElement::kFlagVisible) != 0 && child->opacity > 0)
                DrawComponent(child, Vector2((cell.left + cell.right) * 0.5f, (cell.bottom + cell.top) * 0.5f),
                              Vector2(cw * 0.5f, ch * 0.5f), &cell, d.opacity, cellCut);
            continue;
        }
        const HUDElement::ListColumn& layout = e.listColumns[column];
        GFXTexture* icon = column < item.icons.GetCount() ? item.icons[column] : nullptr;
        if (icon != nullptr) {
            f32 iw = ch * inverseHUDAspect, ih = ch;
            // An icon wider than its cell shrinks on both axes to stay square: a height of 0.2 at
            // inverse aspect 0.5625 is 0.1125 wide, and a cell of 0.09 scales the height to 0.16.
            if (iw > cw && iw > 0.0f) {
                ih *= cw / iw;
                iw = cw;
            }
            // Horizontal alignment 1 is left and 2 is right; vertical alignment 4 is top. Other
            // values centre the icon on that axis.
            const f32 x0 = layout.horizontalAlignment == 1   ? cell.left
                           : layout.horizontalAlignment == 2 ? cell.right - iw
                                                             : (cell.left + cell.right - iw) * 0.5f;
            const f32 y0 = layout.verticalAlignment == 4 ? cell.top - ih : (cell.bottom + cell.top - ih) * 0.5f;
            const Rect square{x0, y0, x0 + iw, y0 + ih};
            const ClipFractions cut = CutAgainst(square, visible);
            if (!CoversAll(cut))
                DrawImage(d, square, iconColor, icon, cut);
            continue;
        }
        if (column >= item.texts.GetCount() || item.texts[column].IsEmpty())
            continue;
        // Margins are shares of the cell's width, so 0.1 in a cell 0.5 wide moves the text in by
        // 0.05. Margins that add up to 1 or more leave no text.
        const Rect text{cell.left + cw * e.listTextLeftMargin, cell.bottom, cell.right - cw * e.listTextRightMargin,
                        cell.top};
        if (Width(text) <= 0.0f)
            continue;
        // List texts take their column's alignment.
        TextSpan span;
        span.ownAlignment = false;
        span.horizontalAlignment = layout.horizontalAlignment;
        span.verticalAlignment = layout.verticalAlignment;
        DrawText(d, text, item.texts[column].GetBuffer(), textColor, CutAgainst(text, visible), span, true, false);
    }
}

// Offscreen outputs -------------------------------------------------------------------------------

bool RendererHUDManager::RenderOffscreenOutputs()
{
    GFXDevice* device = Device();
    // The trees stay queued here; a later Render draws their root lists and may release them.
    if (device == nullptr || trees.IsEmpty())
        return true;
    // The screen's own aspect and matrices come back once the outputs are drawn.
    const f32 savedAspect = hudAspect;
    GFXDevice::InputDatas& inputs = device->GetInputs();
    const Matrix44 view = inputs.mView, view2 = inputs.mView2, projection = inputs.mProjection;
    for (HUDTree* tree : trees)
        DrawTreeOutputs(*device, tree);
    // Goes through the setter so that the inverse aspect is restored too. The frame size and
    // shadow offset are not put back; Render works them out again.
    SetHUDAspect(savedAspect);
    inputs.mView = view;
    inputs.mView2 = view2;
    inputs.mProjection = projection;
    return true;
}

void RendererHUDManager::DrawTreeOutputs(GFXDevice& device, HUDTree* tree)
{
    // Needed even when drawing into a map's own objects, because the viewport is set on this
    // target in both cases.
    GFXRenderTarget* target = device.GetCurrentRenderTarget();
    if (target == nullptr)
        return;
    const u32 surfaceWidth = target->GetSurfaceWidth(), surfaceHeight = target->GetSurfaceHeight();
    for (u32 i = 0; i < tree->GetOutputCount(); ++i) {
        HUDOutput* output = tree->GetOutputAt(i);
        GFXRenderMap* map = output != nullptr ? output->GetRenderMap() : nullptr;
        if (map == nullptr || (output->flags & HUDOutput::kFlagEnabled) == 0)
            continue;
        bool offscreen = false;
        if (device.GetCapabilities().bRenderTargetObjects) {
            // A map refused at its size (past the device's largest texture or the game budget)
            // draws nothing: no copy at the surface's size stands in for it.
            if (!map->CreateRenderTargetObjects())
                continue;
            // Beginning the map comes last in the chain, so offscreen is true exactly when it
            // succeeded. From there each way out of this iteration has to end the map drawing
            // once.
            offscreen = map->GetTexture() != nullptr && map->GetRenderTargetObject() != 0 &&
                        device.BeginRenderMapDrawing(map->GetRenderTargetObject());
        }
        // A map that could not get a texture to draw into is left out this frame.
        const bool sized = offscreen || (surfaceWidth != 0 && surfaceHeight != 0 &&
                                         map->Resize(surfaceWidth, surfaceHeight));
        GFXTexture* texture = sized ? map->GetTexture() : nullptr;
        if (texture == nullptr || texture->GetWidth() == 0 || texture->GetHeight() == 0) {
            if (offscreen)
                device.EndRenderMapDrawing(0);
            continue;
        }
        // Offscreen the frame is the map; otherwise the map's size in the lower-left corner of
        // the target, copied afterwards.
        const u32 textureWidth = texture->GetWidth(), textureHeight = texture->GetHeight();
        frameWidth = offscreen ? textureWidth : surfaceWidth;
        frameHeight = offscreen ? textureHeight : surfaceHeight;
        GFXRenderTarget::Viewport viewport{0.0f, 0.0f, 1.0f, 1.0f};
        if (!offscreen) {
            // A 512 wide texture on a 1024 wide surface gets a viewport of 0.5. A larger texture
            // is capped at the whole surface.
            viewport.width = std::fmin(1.0f, f32(textureWidth) / f32(frameWidth));
            viewport.height = std::fmin(1.0f, f32(textureHeight) / f32(frameHeight));
        }
        const GFXRenderTarget::Viewport saved = target->GetViewport();
        target->SetViewport(viewport);
        // Neither size can be 0 here: offscreen they are the texture's, checked above, and
        // otherwise sized required a surface with both sides.
        textShadowOffset = Vector2(3.0f / f32(frameWidth), -3.0f / f32(frameHeight));
        // The aspect of the pixels drawn into, which are the map's: no pixel aspect factor and
        // no screen rotation.
        const f32 divisor = viewport.height * f32(frameHeight);
        // Both paths give the map's own aspect. A 512 by 256 map drawn offscreen has 2, and in the
        // corner of a 1024 by 768 surface 0.5 x 1024 over 0.333 x 768 is 2 as well.
        SetHUDAspect(std::fabs(divisor) < 1e-6f ? 0.0f : viewport.width * f32(frameWidth) / divisor);
        // A drawing that cannot begin leaves the map as it was: nothing is copied into it.
        bool drawn = false;
        if (device.BeginScene(false, false, false)) {
            if (device.Begin2D(1, 1.0f)) {
                drawn = true;
                device.EnableColorWrite(true);
                device.SetDepthTestAndWrite(false, false);
                // Each frame the map starts transparent.
                device.Clear(true, false, false, true, 0x00000000u, true, true, true, true);
                // Set for this output alone and cleared before End2D, as in Render. The tree has
                // to be the output's owner, since it supplies fonts, focus and the wave clock.
                drawingDevice = &device;
                currentTree = tree;
                for (HUDElement* e : output->GetElements())
                    if (e != nullptr && (e->flags & HUDElement::kFlagVisible) != 0 && e->opacity != 0)
                        DrawComponent(e, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), nullptr, 1.0f, ClipFractions{});
                drawingDevice = nullptr;
                currentTree = nullptr;
                device.End2D();
            }
            // Pairs with BeginScene even when Begin2D failed, in which case drawn stays false and
            // the copy below is skipped.
            device.EndScene();
        }
        // Without map objects the picture is still in the target's corner, so it has to be copied
        // before the next output clears and draws over the same place.
        if (offscreen)
            device.EndRenderMapDrawing(0);
        else if (drawn)
            target->CopyToTexture(texture);
        // Restored for each output, so the next one saves the real viewport and not the one set
        // here.
        target->SetViewport(saved);
    }
}

} // namespace Corvane::EngineCore
