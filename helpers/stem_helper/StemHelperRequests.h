#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// The plug-in's two requests, as the standard-input reader hands them to the job thread. Each
// event stays signalled until one wait takes it, so a "map" or "run" that arrives before the job
// waits for it is not lost.
//
// Written by the standard-input reader, waited on by the job thread.
struct StemHelperRequests
{
    juce::WaitableEvent mapRequested { false };
    juce::WaitableEvent runRequested { false };
};
}
