/*
 * Stands in for the real client layer during tests: the functions in one constant table write the
 * calls they get as text lines into a RecordingClient, or answer queries from its fields. The
 * table's lambdas capture nothing, so they find their client through the static pointer behind
 * Current(). The fixture sets that pointer and installs the table before a test body runs, and
 * undoes both afterwards. A test sets fields on its client, drives the code under test, then
 * compares the lines from Take() with the text it expects.
 */
#include "RecordingClient.h"

#include <cstdio>

namespace {

// Dereferences without a check, so a table entry may run only while Current() is set, that is,
// from SetUp until the end of TearDown.
RecordingClient& Rec() { return *RecordingClient::Current(); }

// A null pointer prints as a bare null and the string "null" prints with quotes, so expected lines
// can tell them apart.
std::string Text(const char* text) { return text == nullptr ? "null" : "\"" + std::string(text) + "\""; }

// The type tag decides which member of value is read; a tag other than these three prints nil and
// reads no member.
std::string Argument(const K7ZClientNativeVariable& variable)
{
    switch (variable.type) {
    case K7ZClientNativeVariable::kTypeNumber: return Format(variable.value.number);
    case K7ZClientNativeVariable::kTypeString: return Text(variable.value.string);
    case K7ZClientNativeVariable::kTypeBoolean: return variable.value.boolean != 0 ? "true" : "false";
    default: return "nil";
    }
}

// Entries are matched to ClientLayer's members by position. Two neighbours with the same
// signature, such as the mouse button pair, could be swapped and still compile, and would then
// record under each other's names.
const ClientLayer recordingLayer = {
    [](const char* home) {
        Rec().Record("Init(" + Text(home) + ")");
        return Rec().initResult;
    },
    [](const char* folder) { Rec().Record("SetCacheFolder(" + Text(folder) + ")"); },
    [](int mode) { Rec().Record("SetMode(" + std::to_string(mode) + ")"); },
    [](const char* startup, const char* main, const char* configuration) {
        Rec().Record("LoadPacks(" + Text(startup) + ", " + Text(main) + ", " + Text(configuration) + ")");
    },
    [] { Rec().Record("Shutdown()"); },
    [] {
        Rec().Record("RunOneFrame()");
        return 1;
    },
    [](int pause) { Rec().Record("Pause(" + std::to_string(pause) + ")"); },
    [] { return Rec().gameEnded ? 1 : 0; },
    [] { return ""; },
    [] { return static_cast<unsigned>(Rec().frameCount); },
    [](void* view, int left, int top, int right, int bottom) {
        // The view's address differs between runs, so only whether it is null goes into the line.
        Rec().Record(std::string("SetViewport(") + (view != nullptr ? "view" : "null") + ", " + std::to_string(left) +
                     ", " + std::to_string(top) + ", " + std::to_string(right) + ", " + std::to_string(bottom) + ")");
    },
    [](int on) { Rec().Record("SetFullscreen(" + std::to_string(on) + ")"); },
    [](int rotation) { Rec().Record("SetViewRotation(" + std::to_string(rotation) + ")"); },
    [](K7ZClientOpenURLFunction function, void*) {
        // Comparing the pointer with the bridge's own function gives a fixed word to expect; a
        // different function shows as "?".
        Rec().Record(std::string("SetOpenURLCallback(") + (function == ClientBridge_OpenURLCallback ? "bridge" : "?") + ")");
    },
    [](K7ZClientWakeUpFunction function, void*) {
        Rec().wakeUp = function;
        Rec().Record("SetNetworkWakeUpCallback()");
    },
    [](K7ZClientPlayMovieFunction function, void*) {
        Rec().Record(std::string("SetPlayOverlayMovieCallback(") +
                     (function == ClientBridge_PlayOverlayMovieCallback ? "bridge" : "?") + ")");
    },
    [](K7ZClientStopMovieFunction function, void*) {
        Rec().Record(std::string("SetStopOverlayMovieCallback(") +
                     (function == ClientBridge_StopOverlayMovieCallback ? "bridge" : "?") + ")");
    },
    [] { Rec().Record("OnOverlayMovieStopped()"); },
    [](K7ZClientLogFunction message, K7ZClientLogFunction warning, K7ZClientLogFunction error) {
        // One function must serve all three levels: the first comparison ties message to the
        // bridge, the other two tie the rest to message.
        const bool all = message == ClientBridge_LogCallback && warning == message && error == message;
        Rec().Record(std::string("SetLogCallbacks(") + (all ? "bridge x3" : "?") + ")");
    },
    [](const char* model, const char* handler, K7ZClientNativeHandler function, void*) {
        RecordingClient& client = Rec();
        int installed = 0;
        // Handlers fill the array in order of installation. With all five slots taken, a further
        // handler is not stored, yet its call is still recorded and answered with 1.
        while (installed < 5 && client.handlers[installed] != nullptr)
            ++installed;
        if (installed < 5)
            client.handlers[installed] = function;
        client.Record("InstallNativeHandler(" + Text(model) + ", " + Text(handler) + ")");
        return 1;
    },
    [](const char* model, const char* handler, int count, const K7ZClientNativeVariable* arguments) {
        std::string line = "SendEvent(" + Text(model) + ", " + Text(handler);
        // A count of 0 leaves only the two names; a number 2.5 and a true after them add ", 2.5,
        // true".
        for (int i = 0; i < count; ++i)
            line += ", " + Argument(arguments[i]);
        Rec().Record(line + ")");
        return 1;
    },
    [](const char* name, const K7ZClientFunction* function) {
        // Keeps the caller's pointer and not a copy, so what it points to must still exist when a
        // test reads it.
        Rec().clientFunction = function;
        Rec().Record("RegisterClientFunction(" + Text(name) + ")");
        return 1;
    },
    [] { return Rec().keyboardNeeded ? 1 : 0; },
    [] { return Rec().focusedEdit; },
    [] { return Rec().focusedText.c_str(); },
    [](const char* text) { Rec().Record("SetFocusedEditText(" + Text(text) + ")"); },
    [] { Rec().Record("ValidateFocusedEdit()"); },
    [](float x, float y) { Rec().Record("OnMouseMove(" + Format(x) + ", " + Format(y) + ")"); },
    [] { Rec().Record("OnMouseButtonDown()"); },
    [] { Rec().Record("OnMouseButtonUp()"); },
    [](unsigned char key, int down) {
        // The key is promoted to int here, so it is written as a number: 'A' gives 65, not the
        // letter.
        Rec().Record("OnKeyboardKey(" + std::to_string(key) + ", " + std::to_string(down) + ")");
    },
    [](float x, float y, float z) {
        Rec().Record("OnAccelerometer(" + Format(x) + ", " + Format(y) + ", " + Format(z) + ")");
    },
    [](const K7ZClientTouch contacts[5]) {
        // The array parameter is really a pointer, so callers must pass five contacts; all five
        // are printed, idle ones included, which lets a test check slot positions.
        std::string line = "OnTouchEvent(";
        for (int i = 0; i < 5; ++i) {
            const K7ZClientTouch& c = contacts[i];
            line += (i > 0 ? " " : "") + std::string("[") + std::to_string(c.phase) + " " + std::to_string(c.tapCount) +
                    " " + Format(c.x) + " " + Format(c.y) + "]";
        }
        Rec().Record(line + ")");
    },
    [] { return Rec().multiTouch ? 1 : 0; },
};

} // namespace

// With %g, six significant digits are kept and trailing zeros dropped: 1.0f gives "1", and -0.8f,
// which is not exact in binary, still gives "-0.8".
std::string Format(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Returns the pointer by reference so that the fixture can assign to it.
RecordingClient*& RecordingClient::Current()
{
    static RecordingClient* current = nullptr;
    return current;
}

const ClientLayer& RecordingClient::Layer() { return recordingLayer; }

std::vector<std::string> RecordingClient::Take()
{
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the lines and clears the record in one step, so the
    // next Take starts afresh.
    taken.swap(calls);
    return taken;
}

// The pointer is set before the layer goes in, so a call arriving through the table already has a
// client to reach.
void RecordingClientTest::SetUp()
{
    RecordingClient::Current() = &client;
    ClientLayer::Use(&RecordingClient::Layer());
    ClientBridge_ResetState();
}

// Runs in the reverse order: the bridge is reset while table and client are still in place, and
// the pointer is cleared last, before the fixture destroys the client it refers to.
void RecordingClientTest::TearDown()
{
    ClientBridge_ResetState();
    ClientLayer::Use(nullptr);
    RecordingClient::Current() = nullptr;
}
