#pragma once

#include "AudioProcess.h"
#include "ProcessAncestry.h"
#include "SinkInputRecord.h"

#include <vector>

namespace TavikCapture
{
// Turns the sound server's playback streams into one entry per owning process, in ascending
// process-id order (not yet sorted for the user). Streams without a process id, and those owned by
// a process in excludedPids, are left out.
std::vector<AudioProcess> groupSinkInputs (const std::vector<SinkInputRecord>& streams,
                                           const ProcessAncestry& ancestry,
                                           const std::vector<int>& excludedPids);
}
