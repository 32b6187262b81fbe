#include "JuceTestEnvironment.h"

#include <cstdlib>

namespace juce
{
    // The framework's own Linux message pump (the plug-in wrappers use it the same way).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Not a display name Xlib can reach.
    constexpr const char* noDisplay = ":none";
}

bool runsWithoutDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) == noDisplay;
}

void JuceTestEnvironment::SetUp()
{
    // Without a display of its own a run stays without one: the framework would otherwise try the
    // default display ":0", which may be another test's virtual display and vanish under it.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        setenv ("DISPLAY", noDisplay, 1);

    juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void JuceTestEnvironment::TearDown()
{
    pumpMessagesFor (10);
    juce.reset();
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void dispatchPendingMessages()
{
    // Bounded, so that a message that keeps reposting itself cannot hang a test.
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

bool stepUntil (const std::function<void()>& step, const std::function<bool()>& condition, int attempts)
{
    for (int i = 0; i < attempts; ++i)
    {
        step();
        pumpMessagesFor (5);

        if (condition())
            return true;
    }

    return false;
}
