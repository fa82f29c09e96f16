#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

namespace Corvane::EngineCore {

// A reusable piece of interface: named component, action and timer descriptions and the name
// of an initial action. Loading creates no component; HUDTree::NewTemplateInstance builds live
// objects from it under a tag prefix, as often as wanted. Tables iterate in key order.
class HUDTemplate : public Resource {
public:
    static constexpr u8 kNewestVersion = 12;

    // One field for every field of an element record, those of every kind side by side; a new
    // description is zero except its kind. Resource fields hold one counted reference each.
    struct ElementDesc {
        String parent;
        u8 kind = 0;
        u8 origin = 0;
        u8 opacity = 0;
        u8 fillMode = 0;
        u8 blendMode = 0;
        u8 shapeType = 0;
        u8 zOrder = 0;
        u32 flags = 0;
        Vector2 position;
        Vector2 size;
        f32 rotation = 0.0f;
        f32 cornerRadius = 0.0f;
        u32 backgroundColor = 0;
        u32 foregroundColor = 0;
        u32 borderColor = 0;
        Resource* backgroundImage = nullptr;
        Vector2 backgroundUVOffset;
        Vector2 backgroundUVScale;
        u8 addressingModeU = 0;
        u8 addressingModeV = 0;
        // Texts (labels, buttons, edits, checks, lists).
        String text;
        f32 textHeight = 0.0f;
        f32 letterSpacing = 0.0f;
        f32 lineSpacing = 0.0f;
        u8 textCase = 0;
        u8 textEncoding = 0;
        u8 textDirection = 0;
        u8 horizontalAlignment = 0;
        u8 verticalAlignment = 0;
        Resource* font = nullptr;
        // Kind actions and states.
        String onClick;
        String onClicked;
        String onChanged;
        String onChecked;
        String onUnchecked;
        String onSelectionChanged;
        u8 secure = 0;
        u8 checked = 0;
        Resource* checkedIcon = nullptr;
        Resource* uncheckedIcon = nullptr;
        // Progress bars and sliders.
        u8 progressValue = 0;
        u8 direction = 0;
        i16 sliderMinimum = 0;
        i16 sliderMaximum = 0;
        i16 sliderValue = 0;
        Resource* sliderThumb = nullptr;
        // Media.
        Resource* movie = nullptr;
        Resource* renderMap = nullptr;
        Resource* pixelMap = nullptr;
        // Lists.
        u8 listFlags = 0;
        f32 textLeftMargin = 0.0f;
        f32 textRightMargin = 0.0f;
        f32 itemHeight = 0.0f;
        Resource* itemImage = nullptr;
        Resource* selectedItemImage = nullptr;
        u32 oddItemColor = 0;
        u32 evenItemColor = 0;
        u32 selectedItemColor = 0;
        u32 selectedItemTextColor = 0;
        u32 scrollBarBackgroundColor = 0;
        u32 scrollBarForegroundColor = 0;
        u32 scrollBarArrowColor = 0;
        Resource* scrollBarImages[8] = {};
        f32 scrollBarWidth = 0.0f;
        f32 scrollBarArrowHeight = 0.0f;
        // Event actions.
        String onGainFocus;
        String onLooseFocus;
        String onMouseEnter;
        String onMouseLeave;
    };
    struct ActionDesc {
        Array<String, MemoryCategory::HUD> lines;
        String note;
    };
    struct TimerDesc {
        u32 interval = 0;
        String action;
    };

    // The factory's creator for this resource type.
    static Resource* Create();

    HUDTemplate();
    ~HUDTemplate() override;

    void Release() override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // Null when the name is empty or already used in that table.
    ElementDesc* AddElementDesc(const String& name, u8 kind);
    ActionDesc* AddActionDesc(const String& name);
    TimerDesc* AddTimerDesc(const String& name);
    // Removes the element and, first, every element below it; a parent loop is not followed
    // back, so each description goes once.
    void RemoveElementDesc(const String& name);
    void RemoveActionDesc(const String& name);
    void RemoveTimerDesc(const String& name);
    void RemoveAllElementDescs();
    void RemoveAll();

    u32 GetElementCount() const { return elements.GetCount(); }
    const String& GetElementNameAt(u32 index) const { return elements.GetKeyAt(index); }
    ElementDesc* GetElementAt(u32 index) const { return elements.GetValueAt(index); }
    ElementDesc* FindElement(const String& name) const;
    u32 GetActionCount() const { return actions.GetCount(); }
    const String& GetActionNameAt(u32 index) const { return actions.GetKeyAt(index); }
    ActionDesc* GetActionAt(u32 index) const { return actions.GetValueAt(index); }
    u32 GetTimerCount() const { return timers.GetCount(); }
    const String& GetTimerNameAt(u32 index) const { return timers.GetKeyAt(index); }
    TimerDesc* GetTimerAt(u32 index) const { return timers.GetValueAt(index); }
    const String& GetInitialAction() const { return initialAction; }
    void SetInitialAction(const String& value) { initialAction = value; }

private:
    bool ReadSections(File& file, u8 version);
    bool ReadSectionsLooked(File& file, u8 version);
    bool ReadElements(File& file, u8 version);
    bool ReadElement(File& file, u8 version, ElementDesc& desc);
    bool ReadActions(File& file, u8 version);
    bool ReadTimers(File& file);
    bool ReadReference(File& file, u32 type, Resource*& slot);
    bool WriteElement(File& file, const String& name, ElementDesc& desc) const;
    bool WriteReference(File& file, const Resource* resource) const;
    static void ReleaseReferences(ElementDesc& desc);

    // What one load has looked up (defined with the loader); set while a file is read.
    class ReferenceLookups;
    ReferenceLookups* lookups = nullptr;
    // The read stopped for a quit asked for, with its line.
    bool quitting = false;
    // The last read failed with a line of its own (a refusal or a quit).
    bool failureReported = false;

    StringHashTable<ElementDesc*, MemoryCategory::HUD> elements;
    StringHashTable<ActionDesc*, MemoryCategory::HUD> actions;
    StringHashTable<TimerDesc*, MemoryCategory::HUD> timers;
    String initialAction;
    // What the loaded file made the template hold, against the game budget.
    GameBudgetShare loadShare;
};

} // namespace Corvane::EngineCore
