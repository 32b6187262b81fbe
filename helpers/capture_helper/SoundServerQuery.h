#pragma once

#include "SinkInputRecord.h"

#include <vector>

namespace TavikCapture
{
// One short conversation with the sound server (PulseAudio, or PipeWire's PulseAudio server): the
// playback streams it holds now. Never blocks past its time limit and never starts a server: with
// none reachable it answers at once with the reason.
struct SinkInputQuery
{
    bool reached = false;          // the server answered the whole list
    juce::String error;            // why not, for a person to read
    std::vector<SinkInputRecord> streams;
};

SinkInputQuery querySinkInputs (int timeoutMilliseconds = 3000);
}
