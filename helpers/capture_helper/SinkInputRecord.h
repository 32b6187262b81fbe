#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace TavikCapture
{
// What the sound server tells of one playback stream (a sink input): its index and the
// properties its client set. Texts the client left out are empty, a missing process id is 0.
struct SinkInputRecord
{
    std::uint32_t index = 0;
    int pid = 0;                    // application.process.id
    juce::String applicationId;     // application.id
    juce::String applicationName;   // application.name
    juce::String binary;            // application.process.binary
    juce::String iconName;          // application.icon_name
    bool corked = false;            // paused by its client: not playing
};
}
