#pragma once

#include "AudioProcess.h"

namespace TavikCapture
{
// The capturable applications in the order the plug-in shows them, leaving out this program, the
// host (when hostProcessId is above 0) and excludedPids. Empty when no sound server is reachable;
// error (when given) then says why.
std::vector<AudioProcess> enumerateAudioProcesses (int hostProcessId, const std::vector<int>& excludedPids,
                                                   juce::String* error = nullptr);

// Asks the sound server again, now: is any of the application's streams still there and playing?
bool isProducingAudioNow (const AudioProcess& process);
}
