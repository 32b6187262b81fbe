#include "ImportOutcomeLine.h"

#include "core/HintText.h"
#include "core/ImportStatus.h"

void ImportOutcomeLine::update (ImportStatus& imports, bool importsRunning, HintText& hint,
                                const std::function<bool (const juce::String&)>& fits)
{
    // An outcome reaches the bar before its import has ended, so a batch lasts until a tick finds
    // no import running and nothing new.
    if (const auto arrived = imports.takeUnshownOutcomes(); ! arrived.isEmpty())
    {
        batch.addArray (arrived);
        hint.setStatus (lineFor (batch, fits));
    }
    else if (! importsRunning)
    {
        batch.clear();
    }
}

juce::String ImportOutcomeLine::lineFor (const juce::StringArray& outcomes, const std::function<bool (const juce::String&)>& fits)
{
    if (outcomes.size() <= 1)
        return outcomes.joinIntoString ({});

    if (const auto all = outcomes.joinIntoString ("; "); fits (all))
        return all;

    return juce::String (outcomes.size()) + " files were refused or damaged. First: " + outcomes[0];
}
