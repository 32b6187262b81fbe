/*
 * Builds the sentences the top bar shows for its controls. Each function reads the current flags
 * and returns one string, holding no state, so a caller must ask again whenever it wants a current
 * answer. Where a control has several reasons to refuse, the checks run in order of precedence and
 * the first match gives the text. Open External Record comes first in most of them, and the text
 * for normal use is the last return.
 */
#include "TopBarHints.h"

#include "TopBarRules.h"

#include "state/ProjectCommands.h"

namespace TopBarHints
{
namespace
{
    bool externalRecordOpen (const ViewContext& context)
    {
        return context.status.externalRecord.externalRecordOpen.load();
    }
}

juce::String tabStep (const ViewContext& context, int shownTrack, int delta, bool recPageShown)
{
    if (externalRecordOpen (context))
        return closeToChangePage;

    if (recPageShown)
        return "Track pages only. Pick a track tab to step between tracks.";

    // Clamping turns a step past either end into no step: from track 0 with delta -1 the sum is
    // -1, target becomes 0 and equals shownTrack, so the "first track" text is chosen.
    const auto target = juce::jlimit (0, numTracks - 1, shownTrack + delta);

    if (target == shownTrack)
        return delta > 0 ? "Already showing the last track" : "Already showing the first track";

    return "Show Audio Track " + TrackReplacement::trackLetter (target)
         + " (" + ProjectCommands::getTrackDisplayName (context.session, target) + ")";
}

juce::String settings (const ViewContext& context)
{
    if (externalRecordOpen (context))
        return "Close External Record to open settings.";

    return "Set the default fade out, HD Resample, Gain Stage, Limiter and the display scale";
}

juce::String capture (const ViewContext& context)
{
    const auto& capture = context.status.externalRecord;

    // The two unavailable cases come before the open state, because neither leaves anything to
    // open or close.
    if (! capture.captureSystemSupported.load())
        return "External Record unavailable: this system cannot record another application's audio";

    if (! capture.captureCompanionAvailable.load())
        return "External Record unavailable: the Tavik Audio Capture component is not installed";

    if (externalRecordOpen (context))
    {
        if (capture.captureRecording.load())
            return "Cancel the recording and close External Record. Nothing is loaded onto the track.";

        return "Close External Record";
    }

    return "Open External Record to capture audio from another application into this track";
}

juce::String import (const ViewContext& context)
{
    if (externalRecordOpen (context))
        return "Close External Record to import.";

    return "Import a wav, mp3, aif, aiff, flac, ogg or opus file into the session.";
}

juce::String exportAudio (const ViewContext& context)
{
    if (externalRecordOpen (context))
        return closeToExport;

    return "Export your chops, pool, or full track as audio files.";
}

juce::String save (const ViewContext& context)
{
    if (externalRecordOpen (context))
        return closeToSave;

    // isSaveBlocked also covers External Record, but that case has returned above, so only an
    // import or export job can lead here.
    if (TopBarRules::isSaveBlocked (context))
        return "Cannot save while an import or export is running.";

    const auto session = context.session.sessionNumber.load();

    // Only a number above 0 names an existing session: 3 gives "Session 3", while 0 falls through
    // to the first-save text.
    if (session > 0)
        return "Save the project to Session " + juce::String (session) + ".";

    return "Save the project. A new session folder is claimed on the first save.";
}

juce::String projects (const ViewContext& context)
{
    if (externalRecordOpen (context))
        return closeToManageProjects;

    return "Open, create, or switch projects.";
}

juce::String stop (const ViewContext& context)
{
    if (context.session.stopKey.key.load() == Model::StopKey::shiftSpacebar)
        return "Click to stop all playback (or press Shift+Space).";

    return "Click to stop all playback (or press Space).";
}

juce::String recTab (const ViewContext& context)
{
    int saved = 0;

    // Adds up the saved chop counts of the tracks afresh on each request, so the number follows
    // edits without a cache.
    for (int t = 0; t < numTracks; ++t)
        saved += context.session.getTrack (t).savedChops.get().count;

    return "REC: show the performance page and play your saved chops from every track (" + juce::String (saved) + " saved)";
}

juce::String trackTab (int track, bool empty)
{
    const auto letter = TrackReplacement::trackLetter (track);

    if (empty)
        return "Audio Track " + letter + " is empty. Import audio with the folder icon (right-click to duplicate or delete the track)";

    return "Audio Track " + letter + ": use the arrows to step tracks (right-click to duplicate or delete this track)";
}
}
