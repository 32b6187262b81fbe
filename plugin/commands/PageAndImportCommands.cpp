/*
 * Guards each user request, then passes it on through the host, posted engine requests or shared
 * status atomics. Refusals return early and reach the user through the hint text, while a request
 * for the page or bank already chosen ends silently. The bank limits are worked out afresh from
 * the pools of all tracks on each call.
 */
#include "PageAndImportCommands.h"

#include "core/SettingsManager.h"
#include "platform/linux/PathKind.h"

namespace
{
    juce::String folderOf (const juce::String& path)
    {
        const auto slash = path.lastIndexOfChar ('/');
        // A slash at position 0, or none, gives the root: /a.wav yields / and /music/a.wav yields
        // /music.
        return slash > 0 ? path.substring (0, slash) : juce::String ("/");
    }
}

void PageAndImportCommands::importAudioFile (const juce::String& path, int track)
{
    if (path.isEmpty())
        return;

    const auto name = path.fromLastOccurrenceOf ("/", false, false);

    if (const auto why = whyNotARegularFile (path); why.isNotEmpty())
    {
        context.hintText.setStatus ("Cannot import " + name + ": " + why);
        return;
    }

    // Cleared before queueing, so that an older message goes and a refusal just below stays
    // visible.
    context.hintText.setStatus ({});

    if (! context.host.queueImport (path, track))
        context.hintText.setStatus ("Cannot import " + name + " right now: try again in a moment");

    SettingsManager::setValue (SettingsKeys::lastImportFolder, folderOf (path));
}

void PageAndImportCommands::setActivePage (int page)
{
    auto& status = context.status;

    if (status.externalRecord.externalRecordOpen.load())
    {
        context.hintText.setStatus ("Close External Record to change page.");
        return;
    }

    page = juce::jlimit (0, numTracks, page);

    // Compared after clamping, so an out-of-range request for the page already shown does not stop
    // playback.
    if (page == context.session.activePage.load())
        return;

    // Every page change stops all playback at the next block, a running skip-play included.
    if (status.trackVoiceStatus.skipPlay.load() && ! status.playbackStopped.load())
        status.trackVoiceStatus.skipPlay = false;

    status.playbackStopped = true;
    status.trackVoiceStatus.stopRequest = true;
    context.session.activePage = page;
    context.session.notifyHostStateChanged();
}

int PageAndImportCommands::totalSavedChops() const noexcept
{
    int total = 0;

    for (const auto& track : context.session.tracks)
        total += juce::jlimit (0, Model::SavedChops::capacity, track.savedChops.get().count);

    return total;
}

void PageAndImportCommands::setPerformanceKeyBank (int bank)
{
    const auto total = totalSavedChops();
    // Banks count from 0: 64 chops fit in bank 0, and a 65th opens bank 1.
    const auto lastBank = total > 0 ? (total - 1) / keysPerBank : 0;
    const auto chosen = juce::jlimit (0, lastBank, bank);

    if (chosen == context.status.performanceKeyBank.load())
        return;

    context.requests.post ({ EngineRequest::Kind::killAllChops });
    context.status.performanceKeyBank = chosen;

    const auto first = keysPerBank * chosen + 1;
    // The last bank may be partly filled: with 130 chops, bank 2 reads 129 to 130.
    const auto last = juce::jmin (total, keysPerBank * chosen + keysPerBank);
    context.hintText.setStatus ("Performance keys play saved chops " + juce::String (first) + " to " + juce::String (last)
                          + " of " + juce::String (total));
}
