/*
 * Tests how HUD templates are loaded, saved, edited and turned into components, actions and timers
 * of a tree. Byte builders assemble old or deliberately odd files by hand, while files in the
 * current format come from saving the template that Menu() builds. A test either writes such a
 * file under a fresh data folder and loads it, or works directly on a blank template. The fixture
 * keeps a reference to each template it hands out and releases them in TearDown, before the device
 * and the kernel go. Log checks read Lines(), which tests clear just before the step whose
 * messages matter.
 */
#include "../SceneSupport/TestFiles.h"
#include "HUDInputSupport.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "ResourceWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace HUDInputSupport;
using Corvane::Tools::ResourceWriter;

namespace {

// Little-endian pieces of a template file, for the versions no saver here writes.
struct Bytes {
    std::string s;
    // Every writer returns the object itself, so a chain of calls reads in file order. Chains on a
    // temporary, such as Bytes().u16v(0), work as arguments because section() copies the bytes
    // before the full expression ends and the temporary dies.
    Bytes& u8v(unsigned v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    // Shifts rather than a memory copy fix the byte order whatever the host uses: u16v(0x1234)
    // appends 34 12, and u32v(0x11223344) appends 44 33 22 11.
    Bytes& u16v(unsigned v) { return u8v(v & 0xFF).u8v((v >> 8) & 0xFF); }
    Bytes& u32v(std::uint32_t v) { return u16v(v & 0xFFFF).u16v(v >> 16); }
    Bytes& f32v(float v)
    {
        std::uint32_t bits;
        // Copying the bits avoids reading a float through an integer pointer, which the language
        // leaves undefined.
        std::memcpy(&bits, &v, 4);
        return u32v(bits);
    }
    // A string is a 32-bit byte count followed by its bytes with no terminator, so an empty one is
    // four zero bytes.
    Bytes& str(const std::string& text)
    {
        u32v(static_cast<std::uint32_t>(text.size()));
        s += text;
        return *this;
    }
    // The stored size covers the body alone, not its own four bytes. A reader can therefore check
    // everything inside a section against that size.
    Bytes& section(const Bytes& body)
    {
        u32v(static_cast<std::uint32_t>(body.s.size()));
        s += body.s;
        return *this;
    }
};

// The common part of an element record of version 0 or 1.
Bytes Common(const std::string& name, u8 kind, const std::string& parent, std::uint32_t flags = 0x3,
             const std::string& backgroundImage = "")
{
    Bytes b;
    // The order of the writes is the record layout. Fields that belong to one kind come after the
    // background image, so callers append them to what is returned; a container needs nothing
    // more.
    b.str(name).u8v(kind).str(parent).u32v(flags);
    b.f32v(0.1f).f32v(0.2f).f32v(0.5f).f32v(0.25f).f32v(0.0f).f32v(0.0f);
    // The last byte is expected back as a zOrder of 130. Being above 127, it would turn into -126
    // if it were read as a signed byte.
    b.u8v(200).u8v(1).u8v(0).u8v(130);
    // All twelve colour bytes differ, so a swapped colour or a wrong byte order shows up. The
    // third value is the one checked as borderColor.
    b.u32v(0x11223344).u32v(0x55667788).u32v(0x99AABBCC).str(backgroundImage);
    return b;
}

// A version-1 template of containers "E<place>", each with the background image of its place.
std::string ImagesFile(const std::vector<std::string>& images)
{
    Bytes elements;
    elements.u32v(static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i)
        elements.s += Common("E" + std::to_string(i), HUDComponentType::Container, "", 0x3, images[i]).s;
    Bytes body;
    // A body has four sections in fixed order: initial action, elements, actions, timers. Elements
    // are counted in 32 bits, actions and timers in 16, so the two empty lists are a two-byte zero
    // each.
    body.section(Bytes().str("")).section(elements).section(Bytes().u16v(0)).section(Bytes().u16v(0));
    return ResourceWriter::File(ResourceWriter::kTagQvX, 1, body.s);
}

// A 1 x 1 uncompressed 32-bit TGA.
std::string OnePixelTGA()
{
    Bytes b;
    // These fields add up to the 18-byte TGA header: no image ID, no colour map, type 2 for
    // uncompressed true colour, origin 0,0, size 1 by 1, 32 bits a pixel, 8 of them alpha.
    b.u8v(0).u8v(0).u8v(2).u16v(0).u16v(0).u8v(0).u16v(0).u16v(0).u16v(1).u16v(1).u8v(32).u8v(8);
    // TGA stores a pixel as blue, green, red, alpha. Written low byte first, the value gives 99 66
    // 33 FF, which is red 33, green 66, blue 99 and opaque.
    b.u32v(0xFF336699u);
    return b.s;
}

// Text layout of versions below 8: height, letter spacing, case, alignments.
void OldText(Bytes& b, const std::string& text)
{
    b.str(text).f32v(0.4f).f32v(0.01f).u8v(2).u8v(1).u8v(2);
}

// Builds one file with the elements, action and timer that both old versions share. Version 1
// differs by extra strings on labels, buttons and edits; a string written for the wrong version
// would shift every record after it.
std::string OldFile(u8 version)
{
    Bytes elements;
    elements.u32v(6);
    Bytes label = Common("title", HUDComponentType::Label, "");
    OldText(label, "Hello");
    if (version >= 1)
        label.str("");
    Bytes button = Common("ok", HUDComponentType::Button, "");
    OldText(button, "OK");
    // The second string is the button's onClicked action. Version 0 has no place for it, so the
    // test expects an empty name there and "Press" from version 1.
    if (version >= 1)
        button.str("").str("Press");
    Bytes edit = Common("name", HUDComponentType::Edit, "");
    OldText(edit, "Bob");
    if (version >= 1)
        edit.str("").str("Press");
    Bytes check = Common("agree", HUDComponentType::Check, "");
    OldText(check, "Yes");
    // Checks carry their strings in both versions, unlike the kinds above. The font "Sans" does
    // not exist here, which gives the load a failure to log while it still succeeds; "Press"
    // becomes onChecked.
    check.str("Sans").str("Press").str("").str("").str("");
    Bytes list = Common("items", HUDComponentType::List, "");
    // Of these values the test reads back the first byte as listFlags, "Press" as
    // onSelectionChanged and the closing 0.125 as itemHeight. The colours and scroll bar sizes it
    // also checks are not in the record.
    list.u8v(0x21).f32v(0.3f).f32v(0.02f).u8v(0).f32v(0.1f).f32v(0.2f).str("").str("Press").f32v(0.125f);
    // A second element named "title" makes the loader rename it to "title0". Its different text
    // tells the two apart afterwards.
    Bytes twin = Common("title", HUDComponentType::Label, "");
    OldText(twin, "Again");
    if (version >= 1)
        twin.str("");
    for (const Bytes* b : {&label, &button, &edit, &check, &list, &twin})
        elements.s += b->s;
    Bytes actions;
    // One action with two lines, the second empty. The loader is expected to keep only the first.
    actions.u16v(1).str("Press").u16v(2).str("<13><1,4>1000").str("");
    Bytes timers;
    timers.u16v(1).str("Tick").u32v(250).str("Press");
    Bytes body;
    body.section(Bytes().str("")).section(elements).section(actions).section(timers);
    return ResourceWriter::File(ResourceWriter::kTagQvX, version, body.s);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class HUDTemplateTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        folder = TestFiles::FreshFolder("hud", "Resources/HUD");
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        // Each entry stands for one reference owned by the fixture. They are dropped while the
        // device and the kernel are still there, since a template may hold textures that live on
        // that device.
        for (HUDTemplate* t : templates)
            t->Release();
        templates.clear();
        // Only a device that came up is shut down, and gl is reset later still, so the recording
        // table outlives whatever the shutdown calls on it.
        if (deviceUp)
            kernel->GetGFXDevice()->Shutdown();
        InputFixture::TearDown();
        gl.reset();
        std::filesystem::remove_all(folder);
    }
    // Textures load onto the kernel's device, brought up on the recording GL table; it goes
    // after the templates.
    void DeviceUp()
    {
        gl = std::make_unique<GLESRecorder>();
        // The assignment inside the assertion is intended: it stores the result for TearDown
        // before the assertion judges it. ASSERT macros need a function returning void, which is
        // why DeviceUp and Write return nothing.
        ASSERT_TRUE(deviceUp = kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
    }
    std::string PathOf(const std::string& name) const { return ResourceWriter::ResourcePath(folder, "HUD/", name, "hud"); }
    void Write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(ResourceWriter::WriteFile(PathOf(name), bytes)); }
    HUDTemplate* Load(const std::string& name)
    {
        Resource* r = kernel->GetResourceFactory()->GetResource(ResourceType::HUDTemplate, String(name.c_str()), String(), false);
        // A refused load returns null and is not recorded, so TearDown can release each entry
        // without a check. A test that releases a loaded template itself must first take it out of
        // the list.
        if (r != nullptr)
            templates.push_back(static_cast<HUDTemplate*>(r));
        return static_cast<HUDTemplate*>(r);
    }
    // Makes an empty template outside any file. The name matters: Save() with an empty path and
    // Load() on the object both go to the file that PathOf(name) gives.
    HUDTemplate* Blank(const char* name)
    {
        auto* t = static_cast<HUDTemplate*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::HUDTemplate));
        t->SetName(String(name));
        templates.push_back(t);
        return t;
    }
    // A menu of every kind that holds references between its parts.
    HUDTemplate* Menu()
    {
        // Other tests rely on these contents: six elements, "Press" as the first action, and parts
        // that are wrong on purpose. Adding an element here changes the count expected after a
        // good load in the bad-files test.
        HUDTemplate* t = Blank("Menu");
        HUDTemplate::ElementDesc* menu = t->AddElementDesc(String("Menu"), HUDComponentType::Container);
        menu->flags = 0x3;
        menu->opacity = 255;
        menu->size = Vector2(1, 1);
        HUDTemplate::ElementDesc* button = t->AddElementDesc(String("Menu.Button"), HUDComponentType::Button);
        button->parent = String("Menu");
        button->flags = 0x3;
        button->opacity = 255;
        button->size = Vector2(1, 1);
        button->zOrder = 5;
        button->onClick = String("Press");
        // No action has this name, so an instance must leave the mouse-enter event without one.
        button->onMouseEnter = String("Nowhere");
        HUDTemplate::ElementDesc* slider = t->AddElementDesc(String("Slider"), HUDComponentType::Slider);
        slider->sliderMaximum = 255;
        // The value lies above the maximum on purpose; an instance is expected to bring 500 down
        // to 255.
        slider->sliderValue = 500;
        // 7 radians is more than a full turn. An instance keeps the remainder, 7 - 6.2831853 =
        // 0.7168147, and the element below checks that -7 keeps its sign.
        t->AddElementDesc(String("Spin"), HUDComponentType::Label)->rotation = 7.0f;
        t->AddElementDesc(String("Back"), HUDComponentType::Label)->rotation = -7.0f;
        t->AddElementDesc(String("Orphan"), HUDComponentType::Label)->parent = String("Missing");
        HUDTemplate::ActionDesc* press = t->AddActionDesc(String("Press"));
        // After the opcode in <4>, each argument is <type,length> followed by that many
        // characters. Here they are the element "Menu", a true, a number and a runtime code. The
        // number takes seven characters, "-2.5e1x", and still reads as -25 because the trailing x
        // is ignored.
        press->lines.Add(String("<4><4,4>Menu<3,1>1<1,7>-2.5e1x<8,3>263"));
        press->lines.Add(String("<4><4,9>Menu"));   // runs past the line
        press->lines.Add(String("<4>Menu<3,1>1"));  // no "<" where an argument is due
        press->lines.Add(String("<4><4;4>Menu"));   // no ","
        HUDTemplate::ActionDesc* text = t->AddActionDesc(String("Long"));
        // The text is longer than a command string may be when read back, so the instance test can
        // check where it is cut.
        text->lines.Add(String(("<13><2,2000>" + std::string(2000, 'x')).c_str()));
        t->AddActionDesc(String("Init"))->lines.Add(String("<13><1,4>1000"));
        HUDTemplate::TimerDesc* tick = t->AddTimerDesc(String("Tick"));
        tick->interval = 250;
        tick->action = String("Press");
        t->SetInitialAction(String("Init"));
        return t;
    }

    std::string folder;
    std::vector<HUDTemplate*> templates;
    bool deviceUp = false;
    std::unique_ptr<GLESRecorder> gl;
};

} // namespace

TEST_F(HUDTemplateTest, OldVersionsLoadWithTheirDefaults)
{
    for (u8 version : {u8(0), u8(1)}) {
        SCOPED_TRACE(int(version));
        std::string name = "Old" + std::to_string(version);
        Write(name, OldFile(version));
        // Messages from the previous version's load would otherwise satisfy the font check below.
        Lines().clear();
        HUDTemplate* t = Load(name);
        ASSERT_NE(t, nullptr);
        // All six records count, the repeated title included: it is renamed, not dropped.
        ASSERT_EQ(t->GetElementCount(), 6u);
        EXPECT_TRUE(LoggedContaining("Could not load font : 'Sans'"));
        HUDTemplate::ElementDesc* label = t->FindElement(String("title"));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(t->FindElement(String("title0")), nullptr);
        EXPECT_STREQ(t->FindElement(String("title0"))->text.GetBuffer(), "Again");
        EXPECT_STREQ(label->text.GetBuffer(), "Hello");
        // No 0.05 is written anywhere in the old file, so this spacing, like the corner radius
        // below, has to come from the loader's defaults.
        EXPECT_EQ(label->lineSpacing, 0.05f);
        EXPECT_EQ(label->textEncoding, 0);
        EXPECT_EQ(label->blendMode, 0);
        EXPECT_EQ(label->cornerRadius, 0.05f);
        EXPECT_EQ(label->backgroundUVScale, Vector2(1, 1));
        EXPECT_EQ(label->addressingModeU, 1);
        EXPECT_EQ(label->addressingModeV, 1);
        EXPECT_EQ(label->verticalAlignment, 2);
        EXPECT_EQ(label->zOrder, 130);
        EXPECT_EQ(label->borderColor, 0x99AABBCCu);
        HUDTemplate::ElementDesc* button = t->FindElement(String("ok"));
        // An empty String may give a null buffer, and EXPECT_STREQ treats null and "" as
        // different, so null is mapped to "" first.
        EXPECT_STREQ(button->onClicked.GetBuffer() != nullptr ? button->onClicked.GetBuffer() : "",
                     version >= 1 ? "Press" : "");
        HUDTemplate::ElementDesc* check = t->FindElement(String("agree"));
        EXPECT_STREQ(check->onChecked.GetBuffer(), "Press");
        HUDTemplate::ElementDesc* list = t->FindElement(String("items"));
        EXPECT_EQ(list->listFlags, 0x21);
        EXPECT_EQ(list->itemHeight, 0.125f);
        EXPECT_STREQ(list->onSelectionChanged.GetBuffer(), "Press");
        // From here on the list values are defaults again, since the record holds no colours and
        // no scroll bar sizes.
        EXPECT_EQ(list->oddItemColor, 0x444444CCu);
        EXPECT_EQ(list->selectedItemTextColor, 0xFFFF00FFu);
        EXPECT_EQ(list->scrollBarArrowColor, 0x555555FFu);
        EXPECT_EQ(list->scrollBarWidth, 0.05f);
        EXPECT_EQ(list->scrollBarArrowHeight, 0.05f);
        ASSERT_EQ(t->GetActionCount(), 1u);
        EXPECT_EQ(t->GetActionAt(0)->lines.GetCount(), 1u); // the empty line is dropped
        ASSERT_EQ(t->GetTimerCount(), 1u);
        EXPECT_EQ(t->GetTimerAt(0)->interval, 250u);
    }
}

TEST_F(HUDTemplateTest, SaveLoadSaveIsByteIdentical)
{
    // Menu() lacks some kinds, so a list, an edit and a check are added with values set in fields
    // of their own. What a load loses or alters then shows as a difference between the two saved
    // files.
    HUDTemplate* built = Menu();
    HUDTemplate::ElementDesc* list = built->AddElementDesc(String("List"), HUDComponentType::List);
    list->listFlags = 0x7F;
    list->scrollBarWidth = 0.1f;
    list->oddItemColor = 0x01020304u;
    HUDTemplate::ElementDesc* edit = built->AddElementDesc(String("Edit"), HUDComponentType::Edit);
    edit->secure = 1;
    edit->text = String("secret");
    edit->textDirection = 1;
    built->AddElementDesc(String("Check"), HUDComponentType::Check)->checked = 1;
    built->GetActionAt(0)->note = String("kept");
    ASSERT_TRUE(built->Save(String()));
    // The parent of a missing element is written empty, in the description too.
    EXPECT_TRUE(built->FindElement(String("Orphan"))->parent.IsEmpty());
    const std::string first = ReadAll(PathOf("Menu"));
    ASSERT_FALSE(first.empty());

    HUDTemplate* loaded = Load("Menu");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetElementCount(), built->GetElementCount());
    EXPECT_STREQ(loaded->GetInitialAction().GetBuffer(), "Init");
    // Comparing bytes cannot reveal a field that is never written, because both files would lack
    // it alike. These fields are therefore also checked in the loaded template.
    EXPECT_EQ(loaded->FindElement(String("Edit"))->secure, 1);
    EXPECT_EQ(loaded->FindElement(String("Edit"))->textDirection, 1);
    EXPECT_EQ(loaded->FindElement(String("List"))->scrollBarWidth, 0.1f);
    std::string copy = folder + "copy.hud";
    ASSERT_TRUE(loaded->Save(String(copy.c_str())));
    EXPECT_EQ(ReadAll(copy), first);
}

TEST_F(HUDTemplateTest, BadFilesFailToLoadAndLoseNothing)
{
    ASSERT_TRUE(Menu()->Save(String()));
    const std::string good = ReadAll(PathOf("Menu"));
    // The same object takes every bad file and at last the good one, which shows that a failed
    // load leaves it empty and still usable.
    HUDTemplate* t = Blank("Bad");
    // Every truncation fails, and so do huge counts and lengths.
    std::vector<std::string> bad;
    // Starting at 8 keeps the header whole, so the cuts fall in the body. A step of 7 lands at
    // varying offsets within the four-byte fields without trying every length.
    for (std::size_t n = 8; n < good.size(); n += 7)
        bad.push_back(good.substr(0, n));
    std::string hugeCount = good;
    // The element section starts after the 8-byte header and the initial action's section.
    std::uint32_t initialSize;
    std::memcpy(&initialSize, good.data() + 8, 4);
    const std::size_t elementSection = 8 + 4 + initialSize;
    // The element section begins with its own size, then the element count at +4, then the length
    // of the first name at +8. With "Init" stored as a length and four characters, the section
    // starts at 8 + 4 + 8 = 20, so the count is at 24 and the name length at 28. Each is set in
    // turn to 4,294,967,295.
    std::memset(&hugeCount[elementSection + 4], 0xFF, 4);
    bad.push_back(hugeCount);
    std::string hugeSection = good;
    std::memset(&hugeSection[elementSection], 0xFF, 4);
    bad.push_back(hugeSection);
    std::string hugeName = good;
    std::memset(&hugeName[elementSection + 8], 0xFF, 4);
    bad.push_back(hugeName);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        Write("Bad", bad[i]);
        Lines().clear();
        EXPECT_FALSE(t->Load());
        EXPECT_EQ(t->GetElementCount(), 0u);
        EXPECT_EQ(t->GetActionCount(), 0u);
    }
    // The log is cleared on each pass, so this looks at the messages of the last bad file, the one
    // with the huge name length.
    EXPECT_TRUE(LoggedContaining("Malformed hud template file 'Bad'"));
    Write("Bad", good);
    EXPECT_TRUE(t->Load());
    EXPECT_EQ(t->GetElementCount(), 6u);
}

TEST_F(HUDTemplateTest, RepeatedOrEmptyElementNamesTakeZerosUntilFree)
{
    // "read" lists the names in file order and "named" what each record must be called after the
    // load. In the second case "a0" and "a" are taken as they stand, so the third record tries
    // "a", then "a0", and ends as "a00". An empty name is never accepted, so it starts at "0".
    struct Case {
        std::vector<std::string> read;
        std::vector<std::string> named;
    };
    std::vector<Case> cases = {
        {{"a", "a", "a"}, {"a", "a0", "a00"}},
        {{"a0", "a", "a"}, {"a0", "a", "a00"}},
        {{"a", "a00", "a", "a"}, {"a", "a00", "a0", "a000"}},
        {{"a", "a", "a0", "a0"}, {"a", "a0", "a00", "a000"}},
        {{"10", "1", "1", "1"}, {"10", "1", "100", "1000"}},
        {{"", "", "0"}, {"0", "00", "000"}},
        {{"0", ""}, {"0", "00"}},
    };
    // Thousands of repeats: each takes one more "0" than the one before.
    Case many;
    // Trying every spelling from the bare name for each record would meet 0 + 1 + ... + 2,999 =
    // 4,498,500 taken names, so this case also makes a slow search noticeable.
    for (int i = 0; i < 3000; ++i) {
        many.read.push_back("n");
        many.named.push_back("n" + std::string(i, '0'));
    }
    cases.push_back(many);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        Bytes elements;
        elements.u32v(static_cast<std::uint32_t>(cases[c].read.size()));
        for (std::size_t i = 0; i < cases[c].read.size(); ++i)
            elements.s += Common(cases[c].read[i], HUDComponentType::Container, "", static_cast<std::uint32_t>(i)).s;
        Bytes body;
        body.section(Bytes().str("")).section(elements).section(Bytes().u16v(0)).section(Bytes().u16v(0));
        const std::string name = "Repeats" + std::to_string(c);
        Write(name, ResourceWriter::File(ResourceWriter::kTagQvX, 1, body.s));
        HUDTemplate* t = Load(name);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetElementCount(), cases[c].named.size());
        // The flags word holds each record's place in the file.
        for (std::size_t i = 0; i < cases[c].named.size(); ++i) {
            HUDTemplate::ElementDesc* d = t->FindElement(String(cases[c].named[i].c_str()));
            // Names here reach 3,000 bytes, so a failure prints the length instead of the name.
            ASSERT_NE(d, nullptr) << cases[c].named[i].size() << " bytes";
            // Finding the name only shows that some record has it. The flags prove that it went to
            // the right one, so that renaming followed file order.
            EXPECT_EQ(d->flags, i);
        }
    }
}

// Each distinct name is looked up once a load: a missing name named by thousands of elements is
// one missing name, logged once. Past the missing limit new names are not looked up (an existing
// one then stays empty), names already had still load, and one line counts the rest.
TEST_F(HUDTemplateTest, EachNameIsLookedUpOnceAndMissingNamesPastTheLimitAreNot)
{
    DeviceUp();
    // Both textures exist on disk. A null image for "Past" can then only mean that it was not
    // looked up, not that its file was missing.
    for (const char* texture : {"Here", "Past"})
        ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Textures/", texture, "tga"), OnePixelTGA()));
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    std::vector<std::string> images(2000, "Gone");
    // With a limit of 1,024 this adds Missing1 to Missing1022. Together with "Gone" that is 1,023
    // missing names, one short of the limit, so "Here" is still looked up.
    for (u32 i = 1; i < limit - 1; ++i)
        images.push_back("Missing" + std::to_string(i));
    const std::size_t here = images.size();
    images.push_back("Here");
    images.push_back("Missing" + std::to_string(limit - 1)); // the limit's last missing name
    const std::size_t past = images.size();
    images.push_back("Past");
    images.push_back("Here");
    Write("Images", ImagesFile(images));
    Lines().clear();
    HUDTemplate* t = Load("Images");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetElementCount(), images.size());
    const auto image = [&](std::size_t place) { return t->FindElement(String(("E" + std::to_string(place)).c_str()))->backgroundImage; };
    ASSERT_NE(image(here), nullptr);
    // The second "Here" comes after the limit and still gets the very same texture, because that
    // name was already resolved.
    EXPECT_EQ(image(past + 1), image(here));
    EXPECT_EQ(image(past), nullptr);
    EXPECT_EQ(image(0), nullptr);
    // There are 2,000 + 1,022 + 4 = 3,026 images. The two "Here" load, which leaves 3,024 without
    // a texture; the line counts all but one of them, 3,023, with "Past" as the one not looked up.
    const std::string counted = "HUD template 'Images': " + std::to_string(images.size() - 3) +
                                " more resources could not be loaded (1 not looked up past 1024 missing)";
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), counted);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Could not load texture : 'Gone'"), 1);
    EXPECT_LE(lines.size(), 4u) << lines[0];
}

// A template holds at most the limit's distinct resources: one more refuses it with one line and
// nothing held, as does a quit asked for while it loads.
TEST_F(HUDTemplateTest, TemplatesPastTheResourceLimitOrAQuitAreRefusedWithOneLine)
{
    DeviceUp();
    const u32 limit = ResourceLimits::kMaxTemplateResources;
    std::vector<std::string> images;
    // The loop includes the limit itself, so there is one texture more than a template may hold:
    // T0 to T4096 for a limit of 4,096.
    for (u32 i = 0; i <= limit; ++i) {
        images.push_back("T" + std::to_string(i));
        ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Textures/", images.back(), "tga"), OnePixelTGA()));
    }
    struct Case {
        const char* name;
        u32 images;
        bool quit;
        const char* line; // null when it loads
    };
    const Case cases[] = {
        {"AtTheLimit", limit, false, nullptr},
        {"PastTheLimit", limit + 1, false, "HUD template 'PastTheLimit' refused: it names more than the 4096 resources a template may hold"},
        // The quit request cannot be taken back: the last case (each test runs in its own process).
        {"Quitting", 1, true, "HUD template 'Quitting' not loaded: the player is quitting"},
    };
    ResourceFactory* factory = kernel->GetResourceFactory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, ImagesFile(std::vector<std::string>(images.begin(), images.begin() + c.images)));
        if (c.quit)
            ScriptInterrupt::Request();
        Lines().clear();
        HUDTemplate* t = Load(c.name);
        if (c.line == nullptr) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->GetElementCount(), c.images);
            EXPECT_NE(t->FindElement(String(("E" + std::to_string(c.images - 1)).c_str()))->backgroundImage, nullptr);
            EXPECT_TRUE(Lines().empty()) << Lines()[0];
            // Load() put this template last, so pop_back() removes the right entry and TearDown
            // will not release it again. It has to go now: while it held T0, the check that a
            // refused load gives T0 back could not succeed.
            templates.pop_back();
            t->Release();
            continue;
        }
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
        // What the refused load took is given back: a texture it named is no longer held.
        String first(kernel->GetResourceFolder());
        first.Append("T0");
        EXPECT_EQ(factory->FindResource(ResourceType::Texture, first, String()), nullptr);
    }
}

TEST_F(HUDTemplateTest, RemovingAnElementTakesWhatLiesBelowItAndStopsAtParentLoops)
{
    HUDTemplate* t = Blank("Loops");
    // a and b are each other's parents, c and d hang below them; g and h loop apart; f is its
    // own parent; x hangs below a name that is no element.
    const std::vector<std::pair<std::string, std::string>> parents = {
        {"a", "b"}, {"b", "a"}, {"c", "b"}, {"d", "c"}, {"e", ""}, {"f", "f"}, {"g", "h"}, {"h", "g"}, {"x", "gone"}};
    // Parents are plain names, so an element may name one that is added later or never. That is
    // how the loops and the dangling parent are made.
    for (const auto& [name, parent] : parents)
        t->AddElementDesc(String(name.c_str()), HUDComponentType::Container)->parent = String(parent.c_str());
    auto names = [t] {
        std::string all;
        for (u32 i = 0; i < t->GetElementCount(); ++i)
            all += t->GetElementNameAt(i).GetBuffer();
        return all;
    };
    // Removing "a" takes its child b, then c below b and d below c, and stops on coming back to a.
    // "gone" is no element, yet x below it is removed. The last step repeats "e" on an empty
    // template and must change nothing.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"a", "efghx"}, {"gone", "efgh"}, {"h", "ef"}, {"f", "e"}, {"e", ""}, {"e", ""}};
    for (const auto& [removed, left] : steps) {
        SCOPED_TRACE(removed);
        t->RemoveElementDesc(String(removed.c_str()));
        EXPECT_EQ(names(), left);
    }
}

TEST_F(HUDTemplateTest, EmptyOrRepeatedActionAndTimerNamesKeepTheFirst)
{
    Bytes actions;
    // Each action differs only in the digit that ends its line, which tells the test which one was
    // kept. In this version another string follows the lines of an action; the files of version 0
    // and 1 above have none.
    actions.u16v(3).str("Go").u16v(1).str("<13><1,1>1").str("");
    actions.str("Go").u16v(1).str("<13><1,1>2").str("");
    actions.str("").u16v(1).str("<13><1,1>3").str("");
    Bytes timers;
    // The intervals 100 and 200 do the same for the two timers named "T".
    timers.u16v(2).str("T").u32v(100).str("Go").str("T").u32v(200).str("Go");
    Bytes body;
    body.section(Bytes().str("")).section(Bytes().u32v(0)).section(actions).section(timers);
    Write("Names", ResourceWriter::File(ResourceWriter::kTagQvX, 12, body.s));
    HUDTemplate* t = Load("Names");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetActionCount(), 1u);
    EXPECT_STREQ(t->GetActionAt(0)->lines[0].GetBuffer(), "<13><1,1>1");
    ASSERT_EQ(t->GetTimerCount(), 1u);
    EXPECT_EQ(t->GetTimerAt(0)->interval, 100u);
    EXPECT_TRUE(LoggedContaining("action 'Go' dropped"));
    EXPECT_TRUE(LoggedContaining("timer 'T' dropped"));
}

TEST_F(HUDTemplateTest, InstanceUnderAPrefix)
{
    HUDTemplate* t = Menu();
    Lines().clear();
    // Every name is put under the prefix and a dot, so "Menu.Button" becomes "A.Menu.Button".
    // Names that refer to other parts of the template follow, which the parent and action checks
    // below confirm.
    ASSERT_TRUE(HUDTree::NewTemplateInstance(tree, t, "A"));
    HUDElement* menu = tree->FindComponent("A.Menu");
    HUDElement* button = tree->FindComponent("A.Menu.Button");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent, menu);
    EXPECT_EQ(button->zOrder, 5);
    EXPECT_NEAR(tree->FindComponent("A.Spin")->rotation, 0.7168147f, 1e-5f);
    EXPECT_NEAR(tree->FindComponent("A.Back")->rotation, -0.7168147f, 1e-5f);
    EXPECT_EQ(tree->FindComponent("A.Slider")->sliderValue, 255);
    EXPECT_EQ(tree->FindComponent("A.Orphan")->parent, nullptr);

    HUDAction* press = tree->FindAction("A.Press");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(button->firstKindAction, press);
    EXPECT_EQ(button->eventActions[HUDElement::kMouseEnter], nullptr); // unknown name
    EXPECT_EQ(tree->FindTimer("A.Tick")->action, press);
    // Templates store the interval in milliseconds and the tree's timer in seconds: 250 becomes
    // 0.25.
    EXPECT_FLOAT_EQ(tree->FindTimer("A.Tick")->interval, 0.25f);
    EXPECT_TRUE(tree->IsActionRunning(tree->FindAction("A.Init")));

    // The good line only: opcode 4, the instance's Menu, true, -25, runtime code 263 & 0xFF.
    CommandBuffer& program = press->GetProgram();
    ASSERT_GT(program.GetLength(), 0u);
    EXPECT_EQ(program.GetData()[0], 4);
    // Position 0 holds the opcode. The reads that follow each move the position on, so they have
    // to stay in the order of the arguments.
    program.SetReadPosition(1);
    EXPECT_EQ(press->CommandRead_Pointer(), menu);
    EXPECT_TRUE(press->CommandRead_Boolean());
    EXPECT_EQ(press->CommandRead_Number(), -25.0f);
    EXPECT_EQ(program.GetData()[program.GetReadPosition()], HUDAction::kTagRuntime);
    EXPECT_EQ(program.GetData()[program.GetReadPosition() + 1], 7);
    EXPECT_EQ(program.GetData()[program.GetReadPosition() + 2], HUDAction::kEndByte);
    // The runtime tag, its code and the end byte are the last three bytes. An exact length proves
    // that the three malformed lines left nothing behind in the program.
    EXPECT_EQ(program.GetLength(), program.GetReadPosition() + 3);
    EXPECT_TRUE(LoggedContaining("malformed command line dropped"));

    HUDAction* longText = tree->FindAction("A.Long");
    longText->GetProgram().SetReadPosition(1);
    // Of the 2,000 characters 1,023 remain, which with the terminator fill 1,024 bytes.
    EXPECT_EQ(std::strlen(longText->CommandRead_String()), 1023u);

    // Again under the same prefix: nothing new, the actions are assigned again.
    const u32 components = tree->GetComponentCount();
    const u32 actions = tree->GetActionCount();
    // Clearing the action and stopping everything first means that the checks below can only pass
    // if the second call assigns and starts them anew.
    button->firstKindAction = nullptr;
    tree->StopAllActions(false);
    ASSERT_TRUE(HUDTree::NewTemplateInstance(tree, t, "A"));
    EXPECT_EQ(tree->GetComponentCount(), components);
    EXPECT_EQ(tree->GetActionCount(), actions);
    EXPECT_EQ(button->firstKindAction, press);
    EXPECT_TRUE(tree->IsActionRunning(tree->FindAction("A.Init")));

    // Destroying A spares AB.
    ASSERT_TRUE(HUDTree::NewTemplateInstance(tree, t, "AB"));
    HUDTree::DestroyTemplateInstance(tree, "A");
    EXPECT_EQ(tree->FindComponent("A.Menu"), nullptr);
    EXPECT_EQ(tree->FindAction("A.Press"), nullptr);
    EXPECT_EQ(tree->FindTimer("A.Tick"), nullptr);
    EXPECT_NE(tree->FindComponent("AB.Menu.Button"), nullptr);
    EXPECT_EQ(tree->GetComponentCount(), components);
    EXPECT_TRUE(tree->CheckValidity());
    EXPECT_FALSE(HUDTree::NewTemplateInstance(tree, nullptr, "C"));
    EXPECT_FALSE(HUDTree::NewTemplateInstance(tree, t, nullptr));
}

TEST_F(HUDTemplateTest, TagsThatDoNotFitAreRefused)
{
    HUDTemplate* t = Blank("Wide");
    // The length is chosen so that one more character in the prefix decides: "A." needs 2 + 1,021
    // + 1 = 1,024 bytes and fits, "AB." needs 1,025.
    std::string longName(1021, 'n');
    t->AddElementDesc(String(longName.c_str()), HUDComponentType::Label);
    t->AddElementDesc(String("ok"), HUDComponentType::Button);
    t->AddActionDesc(String("act"))->lines.Add(String(("<13><4,1021>" + longName).c_str()));
    // "AB." and 1,021 bytes and the terminator need 1,025 bytes: one too many.
    ASSERT_TRUE(HUDTree::NewTemplateInstance(tree, t, "AB"));
    // The label alone is refused; the call still succeeds and the button is created.
    EXPECT_EQ(tree->GetComponentCount(), 1u);
    EXPECT_NE(tree->FindComponent("AB.ok"), nullptr);
    EXPECT_TRUE(LoggedContaining("is longer than 1023 bytes"));
    HUDAction* act = tree->FindAction("AB.act");
    act->GetProgram().SetReadPosition(1);
    // The command itself stays in the program, but its argument names the refused label and
    // therefore reads as null.
    EXPECT_EQ(act->CommandRead_Pointer(), nullptr);
    // With a shorter prefix it fits exactly.
    ASSERT_TRUE(HUDTree::NewTemplateInstance(tree, t, "A"));
    EXPECT_NE(tree->FindComponent(("A." + longName).c_str()), nullptr);
}
