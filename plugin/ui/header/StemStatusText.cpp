#include "StemStatusText.h"

#include "core/ApplicationPaths.h"
#include "core/StemTable.h"
#include "platform/linux/DesktopKeys.h"

namespace StemStatusText
{
namespace
{
    const juce::String& ctrl() { return DesktopKeys::primaryName; }

    juce::String percentDone (int percentShown)
    {
        return juce::String (juce::jlimit (0, 100, percentShown)) + "% done";
    }

    // How far the separation is, or what it waits for before it runs.
    juce::String howFar (const TrackStemState& state, int percentShown)
    {
        if (! state.waiting())
            return percentDone (percentShown);

        if (state.waitingFor == JobFlags::stemWaitAnotherWindow)
            return "waiting for another window's separation";

        return "waiting for track " + ApplicationPaths::getTrackLetter (state.waitingFor - 1) + "'s separation";
    }

    // The texts while the track's separation runs or waits (rules for stem s, 0 the pill).
    juce::String separating (const TrackStemState& state, int percentShown, int stem)
    {
        if (state.speculative)
            return "Preparing this track's stems in the background, " + howFar (state, percentShown) + "."
                 + (stem == 0 ? juce::String (" Full playback is unaffected.")
                              : " Click to play the " + stemDisplayName (stem) + " as soon as they are ready.");

        return "Separating this track into vocals, drums, bass, and other instruments, " + howFar (state, percentShown)
             + ". Full playback keeps working while it processes. Click to cancel.";
    }

    // What the stem engine lacks, where it is looked for, and that a click finds it once it is there.
    juce::String unavailable (const StemComponents::Check& missing)
    {
        using Missing = StemComponents::Missing;
        const juce::String split = "to split tracks into vocals, drums, bass, and other instruments";

        switch (missing.missing)
        {
            case Missing::modelXml:
            case Missing::modelBin:
                return "Stem separation unavailable: " + missing.describe() + ". Put the Demucs model's htdemucs_fwd.xml and "
                       "htdemucs_fwd.bin there " + split + "; no restart is needed.";
            case Missing::helper:
            case Missing::runtime:
            case Missing::productFolder:
                return "Stem separation unavailable: " + missing.describe() + ". Install the stem separation engine " + split
                     + "; no restart is needed.";
            case Missing::unsupportedSystem:
            case Missing::none:
                break;
        }

        return "Stem separation unavailable. Install the stem separation engine and Demucs model " + split + ".";
    }

    // Why the track's last separation failed (rules for stem s, 0 the pill) and what a click does.
    juce::String failed (const TrackStemState& state, int stem)
    {
        const auto& failure = state.failure;
        // After a failure no stem is heard, so a click on any stem separates.
        const auto click = stem == 0 ? juce::String ("Click to put this away, then click a stem to try again.")
                                     : juce::String ("Click a stem to try again.");

        // Not in the cache at all, made by another model than the installed one, or refused as
        // they were read.
        if (failure.isCacheMiss())
        {
            const auto why = failure.reason.isNotEmpty() ? failure.reason : juce::String ("this track's stems are not in the session's stem cache");
            const auto they = failure.kind == StemFailure::Kind::cacheRefused ? "the track's stems" : "they";
            return why.substring (0, 1).toUpperCase() + why.substring (1) + ", so " + they + " were not loaded. Full playback is unaffected. "
                 + click.replace ("try again", "separate the track again");
        }

        if (! failure.failed() || failure.reason.isEmpty())
            return "Separation failed. Full playback is unaffected. " + click;

        return "Separation failed: " + failure.reason + ". Full playback is unaffected. " + click;
    }

    // What a click on stem s does with the track's selection as it stands.
    juce::String selectionText (const TrackStemState& state, int stem)
    {
        const auto name = stemDisplayName (stem);

        // What is heard, not what was chosen: stems chosen but not loaded yet are not heard.
        const auto heard = state.heardSelection();

        if (state.isStemActive (stem))
        {
            if (heard >= stemCombinationBase)
                return "Playing the " + describeStemSelection (heard) + ". Click to hear the full track. "
                     + ctrl() + "-click to take the " + name + " out.";

            return "Playing the " + name + " only. Click to turn isolation off and hear the full track. "
                 + ctrl() + "-click another stem to layer it.";
        }

        if (heard != 0)
            return "Play the " + name + " only. " + ctrl() + "-click to add the " + name + " to the "
                 + describeStemSelection (heard) + ".";

        if (state.status == JobFlags::stemsDone || state.status == JobFlags::stemsReleased)
            return "Play the " + name + " only, then " + ctrl() + "-click more stems to layer them.";

        return "Split this track and hear just the " + name + ".";
    }
}

juce::String stemDisplayName (int stem)
{
    const auto* info = stemOfCode (stem);
    return info != nullptr ? juce::String (info->hintName) : juce::String();
}

juce::String describeStemSelection (int selection)
{
    TrackStemState state;
    state.selection = state.playing = selection;
    juce::StringArray names;

    // In the stem table's order, as the buttons stand.
    for (const auto& stem : stemTable)
        if (state.isStemActive (stem.code))
            names.add (stem.hintName);

    if (names.isEmpty())
        return "full track";

    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.isEmpty() ? last : names.joinIntoString (", ") + " and " + last;
}

juce::String forStem (const TrackStemState& state, int percentShown, int stem)
{
    if (state.status == TrackStemState::unavailable)
        return unavailable (state.missing);

    if (state.status == JobFlags::stemsRunning)
        return separating (state, percentShown, stem);

    if (state.status == JobFlags::stemsFailed && (stem != 0 || state.failureOnPill()))
        return failed (state, stem);

    if (stem == 0)
        return "Separation cancelled. Full playback is unaffected. Click a stem to split this track again.";

    if (state.status == JobFlags::stemsTooLong)
        return "This track is too long to separate into stems. Full playback is unaffected.";

    // Stems that play from memory only: they come back after a reopen only by separating again.
    if (state.status == JobFlags::stemsDone && state.cacheNotSaved.isNotEmpty())
        return selectionText (state, stem) + " Not saved in the stem cache: " + state.cacheNotSaved + ".";

    return selectionText (state, stem);
}
}
