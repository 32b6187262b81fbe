/*
 * Turns saved chops or a track's current markers into export jobs with frame ranges, tuning and
 * file names. For each chosen track, build asks exportAudioOf for the audio whose length turns
 * percent positions into frames. A TrackExport then carries those facts while it fills a template
 * per chop; ranges that collapse after rounding are dropped. The frame range and the sample rate
 * in a job have to come from the same ExportAudio, or the cut would land elsewhere.
 */
#include "ChopExportJobList.h"

#include "ChopPointQueries.h"
#include "ExportNames.h"

#include "core/StemSelectionCode.h"
#include "core/StemTable.h"

#include <cmath>
#include <limits>

namespace ChopExportJobList
{
namespace
{
    constexpr int maxPoolChops = Model::SavedChops::capacity;

    float clampFinite (float value, float low, float high) noexcept
    {
        return std::isfinite (value) ? juce::jlimit (low, high, value) : 0.0f;
    }

    const StemFileDescriptor* cachedStemFile (const StemCacheRecord& record, int stem) noexcept
    {
        const auto* info = stemOfCode (stem);
        return info != nullptr ? &info->entryOf (record) : nullptr;
    }

    // Speed and pitch together never leave the total range.
    void setTuning (ChopExport::ChopExportJob& job, float speed, float pitch, float tempoOffset) noexcept
    {
        constexpr auto limit = ChopPlaySettings::maxTotalSemitones;
        job.speedSemitones = clampFinite (speed, -limit, limit);
        // Speed is limited first and keeps priority; pitch gets only the room left. With speed 2
        // below the limit and pitch 5, the sum is 3 over, is cut to the limit, and pitch becomes
        // 2.
        job.pitchSemitones = clampFinite (job.speedSemitones + pitch, -limit, limit) - job.speedSemitones;
        job.tempoOffsetBpm = tempoOffset;
        job.metadataComment = ExportNames::comment (job.speedSemitones, job.pitchSemitones, job.tempoOffsetBpm);
    }

    // A short-lived view of one track: session and facts are references and must outlive it. build
    // fills it with a braced list, so the order of the fields matters.
    struct TrackExport
    {
        const SessionModel& session;
        const ExportFacts& facts;
        int track;
        ExportAudio audio;
        juce::String baseName;

        ChopExport::ChopExportJob makeTemplate() const
        {
            const auto& record = session.getTrack (track);
            const auto originalTempo = record.originalTempo.originalTempo.load();

            ChopExport::ChopExportJob job;
            job.trackIndex = track;
            job.automationBaseSpeed = record.speed.speedSemitone.load();
            job.automationBasePitch = record.pitch.pitchSemitone.load();
            job.automationBaseTempoOffset = record.tempo.bpmPlusMinus.load();
            // A tempo of zero or less, or one that is not a number, becomes 120 BPM.
            job.originalTempoBpm = originalTempo > 0.0f ? originalTempo : 120.0f;
            job.effectsRack = record.effectsRack.get();
            job.sourceSampleRate = (float) audio.sampleRate;
            job.sourceBitDepth = facts.tracks[(size_t) track].sourceBitDepth;
            return job;
        }

        std::int32_t frameOf (double percent) const noexcept
        {
            // Capped before the cast, since a frame above 2147483647 would not fit the 32-bit
            // result.
            return (std::int32_t) juce::jmin<std::int64_t> (percentToFrame (percent, audio.frames), std::numeric_limits<std::int32_t>::max());
        }

        void addSavedChops (ChopExport::ChopExportJobs& jobs) const
        {
            const auto& record = session.getTrack (track);
            const auto saved = record.savedChops.get();
            const auto loops = record.triggerMode.mode.load() != Model::TrackTriggerMode::shot;

            for (int i = 0; i < juce::jlimit (0, maxPoolChops, saved.count); ++i)
            {
                const auto& chop = saved.chops[(size_t) i];
                auto job = makeTemplate();
                job.startSample = frameOf (chop.startPercent);
                job.endSample = frameOf (chop.endPercent);

                if (job.startSample >= job.endSample)
                    continue;

                job.chop = ChopPlaySettings::of (chop);
                // A chop loops only when its own switch is on and the track is not in shot mode.
                job.chop.shouldLoop = chop.shouldLoop && loops;
                setTuning (job, record.speed.speedSemitone.load() + job.chop.speedSemitones,
                           record.pitch.pitchSemitone.load() + job.chop.pitchSemitones,
                           record.tempo.bpmPlusMinus.load() + job.chop.tempoOffset);
                // The name is the user's own text: only its legal form reaches a file name.
                job.fileBaseName = baseName + " - Track " + juce::String (track + 1) + " "
                                 + ExportNames::legalExportName (juce::String::fromUTF8 (chop.name));
                jobs.push_back (std::move (job));
            }
        }

        void addTrackChops (ChopExport::ChopExportJobs& jobs) const
        {
            const auto& record = session.getTrack (track);

            // The markers the track shows now; none before its analysis is valid.
            const auto bounds = getActiveChopPositions (session, track);

            if (bounds.empty())
                return;

            std::vector<std::pair<double, double>> segments;

            // Markers at 10 and 40 give 0 to 10, 10 to 40 and 40 to 100. The threshold must match
            // ChopKeyMap::leadingChops, or the exported chops would differ from those the keys
            // play.
            if (bounds.front() > (double) 0.01f)
                segments.emplace_back (0.0, bounds.front());

            for (size_t i = 0; i < bounds.size(); ++i)
                segments.emplace_back (bounds[i], i + 1 < bounds.size() ? bounds[i + 1] : 100.0);

            int number = 0;

            for (const auto& [from, to] : segments)
            {
                auto job = makeTemplate();
                job.startSample = frameOf (from);
                job.endSample = frameOf (to);

                if (job.startSample >= job.endSample)
                    continue;

                setTuning (job, record.speed.speedSemitone.load(), record.pitch.pitchSemitone.load(), record.tempo.bpmPlusMinus.load());
                // The number rises only here, after collapsed ranges were skipped, so the names
                // run 01, 02, 03 without gaps.
                job.fileBaseName = baseName + " - Track " + juce::String (track + 1) + " Chop " + juce::String (++number).paddedLeft ('0', 2);
                jobs.push_back (std::move (job));
            }
        }
    };
}

std::int64_t percentToFrame (double percent, std::int64_t frames) noexcept
{
    // Positive infinity also gives 0 rather than the last frame. Not a number has to stop here,
    // because llround has no dependable result for it.
    if (! std::isfinite (percent) || frames <= 0)
        return 0;

    // For example, 50 percent of 5 frames is 2.5 and rounds to 3.
    const auto frame = std::llround (juce::jlimit (0.0, 100.0, percent) * 0.01 * (double) frames);
    return juce::jlimit<std::int64_t> (0, frames, frame);
}

ExportAudio exportAudioOf (const SessionModel& session, const ExportFacts& facts, int track)
{
    const auto& engine = facts.tracks[(size_t) SessionModel::clampTrack (track)];
    ExportAudio full { engine.lengthFrames, engine.sourceSampleRate > 0.0 ? engine.sourceSampleRate : 44100.0 };
    const auto selection = normaliseStemSelection (session.getTrack (track).stemMode.stemMode.load());

    if (selection == 0)
        return full;

    const auto& cache = session.stemCacheTable[(size_t) SessionModel::clampTrack (track)];

    // A cached file counts only once the stems are marked saved and its length and rate are
    // positive; it wins over stems the engine holds.
    if (const auto* file = cachedStemFile (cache, selection); file != nullptr && cache.stemsSaved && file->numSamples > 0 && file->sampleRate > 0.0)
        return { file->numSamples, file->sampleRate };

    if (engine.heldStemSelection == selection)
        return { engine.stemBufferFrames, facts.stemSampleRate > 0.0 ? facts.stemSampleRate : full.sampleRate };

    // A selection with neither cached nor held audio is measured against the full mix.
    return full;
}

ChopExport::ChopExportJobs build (const SessionModel& session, const ExportFacts& facts, int source)
{
    ChopExport::ChopExportJobs jobs;
    const auto pool = source == performancePool;

    // The pool source is -1, so it is told apart before clampTrack sees it. The pool visits every
    // track, while source 3 runs for t = 3 alone.
    for (int t = pool ? 0 : SessionModel::clampTrack (source); t < (pool ? numTracks : SessionModel::clampTrack (source) + 1); ++t)
    {
        const auto& engine = facts.tracks[(size_t) t];

        if (! engine.hasAudio || engine.lengthFrames < 1)
            continue;

        const TrackExport trackExport { session, facts, t, exportAudioOf (session, facts, t), ExportNames::trackBaseName (session, t) };

        // The test above covers the full mix; the stem audio chosen since then can still have no
        // frames.
        if (trackExport.audio.frames < 1)
            continue;

        if (pool)
            trackExport.addSavedChops (jobs);
        else
            trackExport.addTrackChops (jobs);
    }

    return jobs;
}
}
