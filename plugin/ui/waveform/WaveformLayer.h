#pragma once

#include "WaveformRecords.h"

#include "ui/widgets/ClipRuns.h"

// One of the transparent layers of a waveform's render stack. The stack finds the runs of a
// repaint once for all of them (SharedClipRuns); a layer paints in them, or in runs of its own when
// it is painted outside the stack's pass or without a stack.
//
// Threads: the message thread.
class WaveformLayer : public juce::Component
{
public:
    void setSharedClipRuns (const SharedClipRuns* runs) noexcept { sharedRuns = runs; }

protected:
    void paintInRuns (juce::Graphics& g, const std::function<void (juce::Graphics&)>& paintRun)
    {
        if (sharedRuns != nullptr)
            sharedRuns->paint (g, getLocalBounds(), paintRun);
        else
            paintInClipRuns (g, getLocalBounds(), paintRun);
    }

private:
    const SharedClipRuns* sharedRuns = nullptr;
};
