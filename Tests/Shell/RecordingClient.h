#pragma once

#include "Shell/ClientBridge.h"
#include "Shell/ClientLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A client layer that records every call as one line ("Name(arguments)") and answers with the
// values a test sets. Installed for the life of a RecordingClientTest.
struct RecordingClient {
    std::vector<std::string> calls;
    int frameCount = 0;
    bool gameEnded = false;
    bool multiTouch = false;
    bool keyboardNeeded = false;
    void* focusedEdit = nullptr;
    std::string focusedText;
    int initResult = 1;
    // What the bridge installed.
    K7ZClientNativeHandler handlers[5] = {};
    const K7ZClientFunction* clientFunction = nullptr;
    K7ZClientWakeUpFunction wakeUp = nullptr;

    static RecordingClient*& Current();
    static const ClientLayer& Layer();
    void Record(const std::string& call) { calls.push_back(call); }
    // The calls recorded since the last Take.
    std::vector<std::string> Take();
};

class RecordingClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RecordingClient client;
};

std::string Format(float value);
