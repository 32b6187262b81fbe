#pragma once

#include "AudioProcess.h"

namespace TavikCapture
{
// The order in which the plug-in offers applications: playing ones first, then a fixed set of
// well-known players and browsers, then by name, then by process id (a total order).
namespace AudioProcessOrder
{
    // 0 to 9 for the well-known applications (identifier or name starting with one of their match
    // strings, ignoring case), 10 for every other.
    int pinnedRank (const AudioProcess& process);

    void sortAudioProcesses (std::vector<AudioProcess>& processes);
}
}
