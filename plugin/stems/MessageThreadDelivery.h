#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Hands a worker's result to its handler on the message thread. Dropped when there is no handler
// or no message loop (the plug-in is closing). The result is moved, never copied.
template <typename Result>
void deliverOnMessageThread (const std::function<void (Result)>& handler, Result&& result)
{
    if (! handler || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    auto record = std::make_shared<Result> (std::move (result));
    juce::MessageManager::callAsync ([handler, record] { handler (std::move (*record)); });
}
