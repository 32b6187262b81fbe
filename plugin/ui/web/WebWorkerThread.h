#pragma once

#include "CancellableWebRequest.h"

#include <juce_events/juce_events.h>

#include <functional>

// A thread that performs one web request and hands its result to a callback on the message thread.
// The owner (message thread) constructs it, starts it and deletes it at any moment: deleting asks
// the thread to exit, cancels the request in flight and waits for the thread, which then ends
// promptly. A thread asked to exit posts nothing; a result already posted is still delivered,
// since the posted call carries its own copies of the callback and the result (owners' callbacks
// hold weak references to them and do nothing once they are gone). Without a running message
// loop the result is dropped.
template <typename ResultType>
class WebWorkerThread : public juce::Thread
{
public:
    using Callback = std::function<void (ResultType)>;

    ~WebWorkerThread() override   { stopWorker(); }

    // Any thread: asks the thread to exit and cancels its request, without waiting for it (so that
    // an owner of several can stop them all before waiting for any).
    void requestStop()
    {
        signalThreadShouldExit();
        request.cancel();
    }

protected:
    WebWorkerThread (const juce::String& nameOfThread, Callback&& callback)
        : juce::Thread (nameOfThread), onResult (std::move (callback)) {}

    // The request, on this thread; a failure gives an empty result.
    virtual ResultType perform (CancellableWebRequest& slot) = 0;

    // Every subclass calls this first in its destructor, so that perform never outlives its members.
    void stopWorker()
    {
        requestStop();
        stopThread (-1);
    }

private:
    void run() final
    {
        auto result = perform (request);

        if (threadShouldExit() || onResult == nullptr)
            return;

        juce::MessageManager::callAsync ([callback = onResult, result = std::move (result)] { callback (result); });
    }

    CancellableWebRequest request;
    const Callback onResult;   // may be empty: the request is made and nothing is posted

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebWorkerThread)
};
