#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace TavikCapture
{
// One capturable application: every playback stream the sound server holds for it, gathered under
// the process that owns them.
struct AudioProcess
{
    juce::String identifier;            // the stream's application id, else its program, else its name
    juce::String displayName;           // the application's name, else its program, else its process id
    int pid = 0;                        // the owning process
    juce::String iconName;              // the icon its streams name (application.icon_name), else ""
    bool isProducingAudio = false;      // at the enumeration, at least one of its streams was playing
    std::vector<std::uint32_t> audioObjects;   // the sound server's playback streams (sink inputs), in its order
};
}
