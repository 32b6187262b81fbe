#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class HintText;
struct ImportStatus;

// What the imports did that the producer must hear of: a refused file with its reason, a file that
// ended early or had damaged stretches. Each reaches the information bar as a held status. The
// outcomes of imports that follow one another without a pause (a drop of several files) are one
// batch, and the bar's line names all of them, or how many and the first when they do not fit.
//
// Threads: the message thread only (the bar's tick).
class ImportOutcomeLine
{
public:
    // Takes the outcomes the imports left since the last call and, when there were any, sets the
    // batch's line as the status. `importsRunning` keeps the batch open; `fits` tells whether a
    // line shows whole on the bar.
    void update (ImportStatus& imports, bool importsRunning, HintText& hint, const std::function<bool (const juce::String&)>& fits);

    // The line for one batch: its outcomes joined, or how many and the first when that does not fit.
    static juce::String lineFor (const juce::StringArray& outcomes, const std::function<bool (const juce::String&)>& fits);

private:
    juce::StringArray batch;   // the outcomes of the imports under way, or just ended
};
