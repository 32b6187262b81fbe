#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// Watches the plug-in's process so that no helper outlives it.
//
// Runs on the helper's parent-watch thread and blocks until it has an answer.
class StemParentWatch
{
public:
    enum class Outcome
    {
        parentGone,   // no such process, the helper was adopted by another, or the parent ended
        givenUp       // the system offers no way to watch; the helper runs on without the watch
    };

    static Outcome waitForParentExit (juce::int64 parentPid);
};
}
