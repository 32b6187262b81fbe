#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Initialises JUCE for the whole test run with the test thread as the message thread. Needs no
// display: components can be built and painted into images, but not put on the desktop. A run
// started without a display never connects to one (see runsWithoutDisplay).
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Whether this run was started without a display and so has none.
bool runsWithoutDisplay();

// Dispatches pending messages until condition() holds or timeoutMs passed; returns condition().
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

// Dispatches every message already posted (and those they post in turn), then returns.
void dispatchPendingMessages();

// Dispatches messages for the given time.
void pumpMessagesFor (int milliseconds);

// Runs step() and then dispatches messages for 5 ms, until condition() holds (at most `attempts`
// times, about 20 s by default); returns whether it held. For tests that play the host's part
// (audio blocks) and the message loop's in turn.
bool stepUntil (const std::function<void()>& step, const std::function<bool()>& condition, int attempts = 4000);
