/*
 * Polls the session and the screen's frame data and passes what changed to one waveform,
 * converting percentages to fractions from 0 to 1. Each refresh handles the audio, then the frame
 * labels, then the markers and boxes, and last the voices. The frame step must run before the box
 * step: it rebuilds the labels and sets the dirty flag, and the box step lays those labels out
 * with the saved chops and clears the flag. Remembered revisions and counts let an unchanged track
 * return early.
 */
#include "TrackWaveformFeed.h"

#include "SavedChopLanes.h"

#include "commands/ChopPointQueries.h"

namespace
{
    // Values outside 0 to 100 are clamped, so 150 gives 1.
    float fraction (double percent) noexcept { return juce::jlimit (0.0f, 1.0f, (float) (percent / 100.0)); }
}

// The waveform is held by reference and must outlive this feed.
TrackWaveformFeed::TrackWaveformFeed (const ViewContext& viewContext, WaveformComponent& view)
    : context (viewContext), waveform (view), track (view.getTrack())
{
    connectTrackQueries();
}

juce::String TrackWaveformFeed::frameLabelText (int lengthId, float targetBpm)
{
    if (lengthId < 0)
        return {};

    static const char* const lengths[] = { "1/16 Note", "1/8 Triplet", "1/8 Note", "1 Beat", "2 Beats", "1 Bar", "2 Bars", "4 Bars", "8 Bars" };
    // An id past the end of the table reads as "1 Bar".
    const juce::String length = lengthId < 9 ? lengths[lengthId] : "1 Bar";

    // Whole within 0.05, else one decimal place.
    const auto whole = std::round (targetBpm);
    // So 120.04 reads "120" and 120.4 reads "120.4".
    const auto tempo = std::abs (targetBpm - whole) <= 0.05f ? juce::String ((int) whole) : juce::String (targetBpm, 1);
    return length + " @ " + tempo + " BPM";
}

// The waveform's callbacks that read the track: its length and the peaks of a zoomed range.
void TrackWaveformFeed::connectTrackQueries()
{
    // Both callbacks capture copies instead of this, so they do not depend on the feed's own
    // lifetime.
    waveform.trackLengthSeconds = [context = context, track = track]
    {
        const auto rate = context.status.sampleRate.load();
        const auto length = context.peaks.audioLength (track);
        // 88200 samples at a rate of 44100 give 2 seconds. A missing rate or length gives 0, which
        // also avoids dividing by zero.
        return rate > 0.0f && length > 0 ? (float) length / rate : 0.0f;
    };

    // No peaks while a track is duplicated or cleared: its audio is on the move.
    waveform.peaksForRange = [context = context, track = track] (float startPercent, float endPercent, int columns)
    {
        const auto& jobs = context.status.jobs;

        if (jobs.trackDuplicateRunning.load() || jobs.trackClearRunning.load())
            return std::vector<WaveformPeak> {};

        return context.peaks.rangePeaks (track, columns, startPercent, endPercent);
    };
}

void TrackWaveformFeed::refresh()
{
    const auto shown = context.screen.showsTrackPage (track);

    refreshAudio();
    refreshFrames (shown);

    if (shown)
        refreshMarkersAndBoxes();

    refreshVoices();
}

void TrackWaveformFeed::rehandBoxes()
{
    if (! context.screen.showsTrackPage (track))
        return;

    refreshFrames (true);
    // Forces the next call past its unchanged-keys test, which would otherwise return without
    // handing anything over.
    boxesDirty = true;
    refreshMarkersAndBoxes();
}

// New audio shows whole.
void TrackWaveformFeed::refreshAudio()
{
    const auto generation = context.frame.audioGeneration[(size_t) track];

    // The seen value starts at -1, so a first generation of 0 or more also resets the zoom.
    if (generation == audioGenerationSeen)
        return;

    audioGenerationSeen = generation;
    waveform.setVisibleRange (0.0f, 1.0f);
}

void TrackWaveformFeed::refreshFrames (bool shown)
{
    // Visibility is part of the key: a hidden page counts as revision -1, and showing it again
    // rebuilds the labels even if the frames never changed.
    const auto revision = shown ? context.session.getTrack (track).chopFrames.get().revision : -1;

    if (revision == framesRevisionSeen && (int) shown == framesShownSeen)
        return;

    // Must be worked out before the seen value is overwritten below.
    const auto shownChanged = (int) shown != framesShownSeen;
    framesRevisionSeen = revision;
    framesShownSeen = (int) shown;
    frameLabels.clear();

    if (shown)
    {
        const auto& frames = context.session.getTrack (track).chopFrames.get();

        // The stored count is limited to the size of the list, so it can never index past the end.
        for (int i = 0; i < juce::jlimit (0, (int) frames.frames.size(), frames.count); ++i)
        {
            const auto& f = frames.frames[(size_t) i];
            // A frame that starts at 90 and spans 20 is cut at 100. Lane 0 of 1 is only a starting
            // value until the boxes are packed.
            frameLabels.push_back ({ fraction (f.startPercent), fraction (std::min (f.startPercent + f.spanPercent, 100.0)), i, 0, 1,
                                     frameLabelText (f.lengthId, f.targetBpm) });
        }
    }

    // Stays set while the page is hidden, so the boxes are rebuilt on the first refresh that shows
    // it.
    boxesDirty = true;

    // A hidden page's waveform keeps no frame labels.
    if (shownChanged && ! shown)
        waveform.setFrames ({});
}

void TrackWaveformFeed::refreshMarkersAndBoxes()
{
    const auto& record = context.session.getTrack (track);
    const auto chopCount = record.chopCount.chopCount.load();
    const auto pointsRevision = record.chopPoints.get().revision;
    const auto& saved = record.savedChops.get();

    // The dirty flag stands in for the frames, whose revision is tracked in refreshFrames.
    if (chopCount == chopCountSeen && pointsRevision == pointsRevisionSeen && saved.revision == savedRevisionSeen && ! boxesDirty)
        return;

    chopCountSeen = chopCount;
    pointsRevisionSeen = pointsRevision;
    savedRevisionSeen = saved.revision;
    boxesDirty = false;

    std::vector<ChopMarker> markers;

    for (const auto& point : getActiveChopPoints (context.session, track, false))
        markers.push_back ({ fraction (point.positionPercent), point.locked, point.frozen });

    // Saved chops and frames share one lane layout; a frame's box index follows the saved chops.
    std::vector<SavedChopBox> boxes;
    const auto savedCount = juce::jlimit (0, (int) saved.chops.size(), saved.count);

    for (int i = 0; i < savedCount; ++i)
        boxes.push_back ({ fraction (saved.chops[(size_t) i].startPercent), fraction (saved.chops[(size_t) i].endPercent), i, 0, 1 });

    // The index after the saved chops also settles ties: with equal start and length, a saved chop
    // is placed before a frame.
    for (const auto& label : frameLabels)
        boxes.push_back ({ label.start, label.end, savedCount + label.frameIndex, 0, 1 });

    packSavedChopLanes (boxes);

    // Lanes are written to a copy, so the kept labels hold their starting values for the next
    // layout.
    auto frames = frameLabels;

    for (size_t j = 0; j < frames.size(); ++j)
    {
        // Works because the packer leaves the boxes in the order they were added: frame j sits at
        // savedCount + j.
        frames[j].lane = boxes[(size_t) savedCount + j].lane;
        frames[j].laneCount = boxes[(size_t) savedCount + j].laneCount;
    }

    // The frames' boxes go only now, after they have counted towards the lanes of the saved chops.
    boxes.resize ((size_t) savedCount);
    waveform.setMarkers (markers);
    waveform.setSavedChopBoxes (boxes);
    waveform.setFrames (frames);
    waveform.rebuildVoicePlayheads();
}

void TrackWaveformFeed::refreshVoices()
{
    const auto& frame = context.frame;
    std::array<WaveformComponent::PlayingVoice, numPolyVoices> voices {};
    std::array<PlayingRange, numPolyVoices> progress {};
    size_t used = 0;

    for (const auto& slot : frame.voices)
    {
        // Slots of other tracks are skipped, and voices beyond the array's size are dropped.
        if (slot.track != track || used >= voices.size())
            continue;

        // Negative chop indices mark what a slot plays: -3 a gap, -4 a frame.
        constexpr int gapSpan = -3, frameSpan = -4;
        voices[used] = { fraction (slot.fromPercent), fraction (slot.toPercent), slot.isSaved ? slot.savedIndex : slot.chopIndex,
                         slot.chopIndex == frameSpan, slot.chopIndex == gapSpan, true };
        // A negative position means there is no progress to show, so the range is marked inactive.
        progress[used] = { fraction (slot.fromPercent), fraction (slot.positionPercent), slot.positionPercent >= 0.0f };
        ++used;
    }

    // The track voice plays the chop started last on the active track, unless it plays straight
    // through (that shows as the cursor) or a polyphonic voice already shows that chop.
    const auto skipPlay = context.status.trackVoiceStatus.skipPlay.load();
    const auto& last = frame.lastTriggered;
    const auto from = fraction (last.fromPercent), to = fraction (last.toPercent);
    // Only the entries filled so far are searched; the rest still hold zeros and could match by
    // accident.
    const auto shownByPoly = std::any_of (voices.begin(), voices.begin() + (std::ptrdiff_t) used, [from, to] (const auto& v)
    {
        return juce::approximatelyEqual (v.start, from) && juce::approximatelyEqual (v.end, to);
    });
    // An empty range, with from equal to to, shows nothing.
    const auto trackVoice = frame.activeTrack == track && last.track == track && ! frame.playbackStopped && ! skipPlay
                         && ! juce::approximatelyEqual (from, to) && ! shownByPoly;

    if (trackVoice && used < voices.size())
    {
        voices[used] = { from, to, last.isSaved ? (int) last.savedIndex : (int) last.chopIndex, false, false, true };
        progress[used] = { from, fraction (frame.activeTrackPlayheadPercent), true };
    }

    // Unused entries keep their initial values, so comparing whole arrays detects voices that
    // stopped as well as ones that started.
    if (voices != waveform.voices)
    {
        waveform.voices = voices;
        waveform.rebuildVoicePlayheads();
    }

    // Handed over on each refresh, as positions move while the voices stay the same.
    waveform.setPlayingRanges (progress);

    // Requires skipPlay where trackVoice requires its absence, so the track voice shows as a
    // cursor or as a range, not both.
    const auto playsThrough = skipPlay && frame.activeTrack == track && ! frame.playbackStopped;
    waveform.syncPlayThroughCursor (frame.waveforms[(size_t) track].playhead, playsThrough);
}
