/*
 * Chooses the name a track is shown under and puts a record back to its defaults in place.
 */
#include "TrackRecord.h"

#include "PrintableName.h"

juce::String TrackRecord::getShownName (int track) const
{
    if (auto name = displayName.get(); name.isNotEmpty())
        return name;

    if (auto path = lastImportPath.get(); path.isNotEmpty())
        return printableName (juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension());

    // Track 2 gives "Audio Track C"; an index outside 0..8 is held to A or I.
    return "Audio Track " + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 8, track)));
}

void TrackRecord::resetToDefaults()
{
    // The fields are stored one after another, so another thread can meanwhile see some old and
    // some new.
    speed = {};
    pitch = {};
    tempo = {};
    reverb = {};
    key = {};
    originalTempo = {};
    lastImportPath.set ({});
    displayName.set ({});
    reverse = {};
    stemMode = {};
    chopPoints.store ({});
    chopCount = {};
    chopMode = {};
    polyphony = {};
    triggerMode = {};
    velocityToVolume = {};
    autoRoundTempo = {};
    savedChops.store ({});
    chopFrames.store ({});
    effectsRack.store ({});
}
