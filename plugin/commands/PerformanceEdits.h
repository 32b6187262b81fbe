#pragma once

#include "CommandContext.h"

// The performance page's four playback switches, each inverted as one named undo step:
// chops of different tracks overlapping, holding a chop only while its key is down, playing only
// with the host's transport, and leaving Space to the host.
//
// Threads: the message thread.
class PerformanceEdits
{
public:
    explicit PerformanceEdits (CommandContext& commandContext) : context (commandContext) {}

    void togglePolyphony();
    void toggleForceMidiHold();
    void togglePlayWithDaw();
    void toggleBypassSpacebar();

private:
    CommandContext& context;
};
