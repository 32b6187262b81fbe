#include "JuceTestEnvironment.h"

namespace juce
{
    // The framework's own Linux message pump (the plug-in wrappers use it the same way).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void JuceTestEnvironment::SetUp()
{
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
