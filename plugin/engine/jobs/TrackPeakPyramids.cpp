/*
 * Keeps a peak pyramid per track, built on a worker thread, and answers range-peak queries with
 * its help. Builds and queries both start from a snapshot of the track's audio and compare its
 * buffer address and generation with the track's entry, so a pyramid serves just the audio it was
 * built from. A query that finds no match starts a build and scans the raw samples for that call.
 * The mutex covers the entries, not the building or scanning.
 */
#include "TrackPeakPyramids.h"

#include "engine/voice/SharedTrackAudio.h"
#include "TrackRangePeaks.h"

TrackPeakPyramids::TrackPeakPyramids (const SharedTrackAudio& trackAudio) : sharedAudio (trackAudio) {}

TrackPeakPyramids::~TrackPeakPyramids()
{
    // The running build stops at its next check; the builder, destroyed first, waits for it.
    stopping = true;
}

// A later buffer can reuse a freed address, so the callers compare the generation as well.
const void* TrackPeakPyramids::identityOf (const juce::AudioBuffer<float>* audio) noexcept
{
    return audio != nullptr && audio->getNumChannels() > 0 ? audio->getReadPointer (0) : nullptr;
}

void TrackPeakPyramids::prepare (int track)
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto audio = sharedAudio.snapshot (track);

    if (! audio.hasPlayableAudio())
        return;

    const auto identity = identityOf (audio.playable.get());

    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& entry = entries[(size_t) track];

        if (entry.buffer == identity && entry.generation == audio.audioGeneration && (entry.building || entry.pyramid != nullptr))
            return;

        // Claimed under the lock before the job is queued: a second call for the same audio
        // returns above instead of building twice.
        entry = { identity, audio.audioGeneration, nullptr, true };
    }

    // The captured shared pointer keeps the samples alive for the build even when the track's
    // audio is swapped meanwhile.
    builder.addJob ([this, track, identity, generation = audio.audioGeneration, samples = audio.playable]
    {
        auto built = std::make_shared<const PeakPyramid> (PeakPyramid::build (*samples, [this] { return ! stopping.load(); }));

        const std::lock_guard<std::mutex> guard (lock);
        auto& entry = entries[(size_t) track];

        // Audio that was replaced meanwhile keeps its raw scans until its own build lands.
        if (entry.buffer == identity && entry.generation == generation)
        {
            entry.building = false;
            // An empty result becomes null with building off, so a later prepare for this audio
            // builds again.
            entry.pyramid = built->isEmpty() ? nullptr : std::move (built);
        }
    });
}

std::vector<WaveformPeak> TrackPeakPyramids::rangePeaks (int track, int numPeaks, float startPercent, float endPercent)
{
    track = juce::jlimit (0, numTracks - 1, track);
    const auto audio = sharedAudio.snapshot (track);

    if (audio.playable == nullptr)
        return {};

    std::shared_ptr<const PeakPyramid> pyramid;
    bool known = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto& entry = entries[(size_t) track];
        known = entry.buffer == identityOf (audio.playable.get()) && entry.generation == audio.audioGeneration;

        if (known)
            pyramid = entry.pyramid;
    }

    // Audio nobody asked to prepare (restored before the views came, say) is prepared now.
    if (! known)
        prepare (track);

    const auto* usable = pyramid != nullptr && pyramid->matches (*audio.playable) ? pyramid.get() : nullptr;
    return computeRangePeaks (*audio.playable, numPeaks, startPercent, endPercent, usable);
}

bool TrackPeakPyramids::isReady (int track) const
{
    track = juce::jlimit (0, numTracks - 1, track);
    const auto audio = sharedAudio.snapshot (track);
    const std::lock_guard<std::mutex> guard (lock);
    const auto& entry = entries[(size_t) track];
    // The pyramid stays null while its build runs, so that counts as not ready.
    return entry.pyramid != nullptr && entry.buffer == identityOf (audio.playable.get()) && entry.generation == audio.audioGeneration;
}

bool TrackPeakPyramids::waitUntilIdle (int timeoutMs) const
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (builder.getNumJobs() > 0)
    {
        // Checked just while jobs remain: an idle builder gives true even with a timeout of 0.
        if (juce::Time::getMillisecondCounter() > until)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}
