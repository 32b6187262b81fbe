/*
 * Turns export requests into launch records and starts a worker for each. The three entry points
 * give up silently when an export is already running, settle what the request left open and pass
 * the record to start(). There the matching maker gathers audio, track settings and stem cache
 * data into a worker, or the record is merely kept when there are no threads to run it. Track
 * exports settle their source rate and bit depth before a worker exists, while chop exports look
 * up rates per track, since one launch can span several.
 */
#include "ExportLaunchers.h"

#include "export/ChopExportThread.h"
#include "export/FullExportZipThread.h"
#include "export/StudioExportingThread.h"
#include "stems/StemCacheFiles.h"

#include "core/StemTable.h"

ExportLaunchers::ExportLaunchers (SessionStatus& sessionStatus, std::function<ExportFacts()> readFacts, std::function<int()> readCurrentTrack,
                                  std::unique_ptr<ExportSources> exportSources)
    : status (sessionStatus), facts (std::move (readFacts)), currentTrack (std::move (readCurrentTrack)), sources (std::move (exportSources))
{
    // Tests the member, as the parameter has been moved from. Without sources `threads` stays
    // null, and start() then records launches instead of running them.
    if (sources != nullptr)
        threads = std::make_unique<ExportThreads> (status, sources->reveal);
}

bool ExportLaunchers::isExportRunning() const noexcept
{
    // Either sign is enough: the shared status flag, or a worker held by `threads`. Without
    // threads the flag alone decides.
    return status.jobs.exportRunning.load() || (threads != nullptr && threads->isRunning());
}

LaunchedExport ExportLaunchers::settleTrackExport (LaunchedExport::Kind kind, const juce::String& format, const ExportOptions& options, int track) const
{
    LaunchedExport launch;
    launch.kind = kind;
    launch.format = format;
    launch.options = options;
    // A number outside the range means the current track, and the result is clamped because that
    // callback's answer is not checked either. With track -1 and current track 2, the export takes
    // track 2.
    launch.track = juce::jlimit (0, numTracks - 1, track >= 0 && track < numTracks ? track : currentTrack());

    // What the track's import recorded, else what the last import did.
    const auto all = facts();
    const auto& source = all.tracks[(size_t) launch.track];
    const auto lastRate = (double) status.importedSampleRate.load();
    // Falls back in steps: a track without a recorded rate after a 48000 Hz import gets 48000, and
    // with neither known it gets 44100.
    launch.sourceSampleRate = source.sourceSampleRate > 0.0 ? source.sourceSampleRate : (lastRate > 0.0 ? lastRate : 44100.0);
    launch.bitDepth = resolveExportBitDepth (format, options.bitDepth, source.sourceBitDepth, status.importedBitDepth.load());

    // "Match Original File" is the file's own rate: the track may be held at the session's.
    if (options.sampleRate <= 0 && source.fileSampleRate > 0.0)
        launch.options.sampleRate = (int) std::lround (source.fileSampleRate);

    return launch;
}

void ExportLaunchers::handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                              const ExportOptions& options, int track)
{
    if (isExportRunning())
        return;

    // The track and its rates are fixed here, so selecting another track afterwards does not
    // redirect the export.
    auto launch = settleTrackExport (LaunchedExport::Kind::studio, format, options, track);
    launch.destination = path;
    launch.comment = comment;
    start (std::move (launch));
}

void ExportLaunchers::handleFullExport (int destinationMode, const juce::String& destination, const juce::String& baseName,
                                        const juce::StringArray& partPaths, const juce::String& format, const juce::String& comment,
                                        const ExportOptions& options, int track)
{
    if (isExportRunning())
        return;

    auto launch = settleTrackExport (LaunchedExport::Kind::full, format, options, track);
    // Any mode other than 1 or 2 becomes 0; a 7, for instance, is treated as 0.
    launch.destinationMode = destinationMode == 1 || destinationMode == 2 ? destinationMode : 0;
    launch.destination = destination;
    launch.baseName = baseName;
    launch.comment = comment;

    // Always yields six entries. JUCE returns an empty string for an index past the end, so two
    // given paths are followed by four empty ones.
    for (int i = 0; i < 6; ++i)
        launch.partPaths.add (partPaths[i]);

    start (std::move (launch));
}

void ExportLaunchers::startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                                       const juce::File& destination, const ExportOptions& options)
{
    const auto& jobFlags = status.jobs;

    // Stricter than the track exports: it also waits for imports, resampling and reversing to
    // finish, and it refuses an empty job list.
    if (isExportRunning() || jobFlags.importRunning.load() || jobFlags.resampleRunning.load() || jobFlags.reverseRunning.load() || jobs.empty())
        return;

    // Does not go through settleTrackExport(), since the chops may come from several tracks. The
    // bit depth is passed on as chosen, and original file rates are filled in by makeChopExport().
    LaunchedExport launch;
    launch.kind = LaunchedExport::Kind::chops;
    launch.destination = destination.getFullPathName();
    // The chop mode travels in the destination mode field as a number and is cast back when the
    // worker is built.
    launch.destinationMode = (int) mode;
    launch.format = format;
    launch.options = options;
    launch.bitDepth = options.bitDepth;
    launch.jobs = std::move (jobs);
    start (std::move (launch));
}

void ExportLaunchers::start (LaunchedExport launch)
{
    // Keeps the settled record in `launched`, where it can be inspected without any audio being
    // rendered.
    if (threads == nullptr)
    {
        launched.push_back (std::move (launch));
        return;
    }

    std::unique_ptr<ExportWorker> worker;

    switch (launch.kind)
    {
        case LaunchedExport::Kind::studio: worker = makeStudioExport (launch); break;
        case LaunchedExport::Kind::full:   worker = makeFullExport (launch); break;
        case LaunchedExport::Kind::chops:  worker = makeChopExport (launch); break;
    }

    // The studio and full makers return null for a track without playable audio; in that case
    // nothing starts.
    if (worker != nullptr)
        threads->start (std::move (worker));
}

namespace
{
    // How a track export renders: the track's settings as they are now, and the dialog's choices.
    TrackRenderJob trackRender (const TrackRecord& record, const LaunchedExport& launch)
    {
        // Output path and end sample are left open: makeStudioExport() fills them in, while a full
        // export hands its worker a destination and part paths instead.
        TrackRenderJob job;
        job.speedSemitones = record.speed.speedSemitone.load();
        job.pitchSemitones = record.pitch.pitchSemitone.load();
        job.tempoOffsetBpm = record.tempo.bpmPlusMinus.load();
        job.originalTempoBpm = record.originalTempo.originalTempo.load();
        job.effectsRack = record.effectsRack.get();
        job.skipGainStage = launch.options.skipGainStage;
        job.skipLimiter = launch.options.skipLimiter;
        job.includeEffectTails = launch.options.includeEffectTails;
        job.bitDepth = launch.bitDepth;
        job.formatName = launch.format;
        job.metadataComment = launch.comment;
        return job;
    }

}

// The track's audio as it plays (turned round when the track plays reversed), with its rate.
std::unique_ptr<ExportWorker> ExportLaunchers::makeStudioExport (const LaunchedExport& launch) const
{
    const auto audio = sources->trackAudio (launch.track);

    if (! audio.hasPlayableAudio())
        return nullptr;

    auto e = std::make_unique<StudioExportingThread>();
    e->source = audio.playable;
    e->sourceSampleRate = launch.sourceSampleRate;
    e->render = trackRender (sources->session.tracks[(size_t) launch.track], launch);
    e->render.outputPath = launch.destination;
    e->render.endSample = audio.playable->getNumSamples();
    // Still zero or less when neither the dialog nor the track's import supplied a rate.
    e->targetSampleRate = launch.options.sampleRate;
    return e;
}

// The track's audio as stored (the orientation is the Effected part's alone) and its stem cache.
std::unique_ptr<ExportWorker> ExportLaunchers::makeFullExport (const LaunchedExport& launch) const
{
    const auto audio = sources->trackAudio (launch.track);

    if (! audio.hasPlayableAudio())
        return nullptr;

    auto e = std::make_unique<FullExportZipThread>();

    // A reversed track's mix is held the way it plays, so turning it once more restores the stored
    // order: held as 3 2 1, it becomes 1 2 3. This is done on a copy because the snapshot's buffer
    // is shared with others.
    if (audio.facts.reversed)
    {
        auto stored = std::make_shared<juce::AudioBuffer<float>> (*audio.getFullMix());
        stored->reverse (0, stored->getNumSamples());
        e->source = std::move (stored);
    }
    else
    {
        e->source = audio.getFullMix();
    }

    // The source above is always in stored order, so the worker needs this flag to know that the
    // track plays reversed.
    e->isReversed = audio.facts.reversed;
    e->sourceSampleRate = launch.sourceSampleRate;
    e->render = trackRender (sources->session.tracks[(size_t) launch.track], launch);
    e->targetSampleRate = launch.options.sampleRate;
    e->exportMode = launch.destinationMode;
    e->destination = juce::File (launch.destination);
    e->baseName = launch.baseName;
    e->partPaths = launch.partPaths;
    e->stemCacheRecord = sources->session.stemCacheTable[(size_t) launch.track];
    e->makeBackend = sources->stemBackend;
    return e;
}

// Each track a chop names gets its cached stem file when its selection plays one stem alone and
// the cache holds it, else its audio as it plays.
std::unique_ptr<ExportWorker> ExportLaunchers::makeChopExport (LaunchedExport& launch) const
{
    auto e = std::make_unique<ChopExportThread>();
    const auto& session = sources->session;

    for (const auto& job : launch.jobs)
    {
        const auto t = job.trackIndex;

        // Several chops can come from one track, so a track that already has a buffer or stem file
        // is passed over. The range test must come first, as the number indexes the arrays.
        if (t < 0 || t >= numTracks || e->trackBuffers[(size_t) t] != nullptr || e->trackSources[(size_t) t].isValid)
            continue;

        const auto audio = sources->trackAudio (t);
        const auto& record = session.stemCacheTable[(size_t) t];

        // A set of stems gives no single stem here and so falls through to the track's playing
        // audio, as does a stem whose cache entry has no samples.
        if (const auto* stem = stemOfCode (session.tracks[(size_t) t].stemMode.stemMode.load());
            stem != nullptr && record.stemsSaved && stem->entryOf (record).numSamples > 0)
        {
            const auto file = StemCacheFiles::findCachedStemFile (juce::File (record.folderPath), stem->name);

            // The saved record alone is not enough; the file must still be on disk, otherwise the
            // playing audio is used.
            if (file.existsAsFile())
            {
                // The channel count follows the track's playing audio, with stereo assumed when
                // there is none.
                const auto channels = audio.playable != nullptr ? audio.playable->getNumChannels() : 2;
                e->trackSources[(size_t) t] = { true, stem->name, file.getFullPathName(), stem->entryOf (record), channels,
                                                audio.facts.reversed };
                continue;
            }
        }

        // May be null for a track without audio. Unlike the other two makers, this one still
        // returns a worker then.
        e->trackBuffers[(size_t) t] = audio.playable;

        // "Match Original File" is each track's own file's rate: the audio may be held at the session's.
        if (launch.options.sampleRate <= 0 && audio.facts.fileSampleRate > 0.0f)
            e->fileSampleRates[(size_t) t] = (int) std::lround (audio.facts.fileSampleRate);
    }

    const auto& config = session.samplerEngineConfig;
    // Moved only after the loop above has read the jobs, which is why this maker takes the launch
    // record as non-const.
    e->jobs = std::move (launch.jobs);
    e->format = launch.format;
    e->mode = (ChopExport::ChopExportMode) launch.destinationMode;
    e->target = juce::File (launch.destination);
    // Filled by position, so the values must stay in the order in which the settings type declares
    // its fields.
    e->renderSettings = { launch.options.skipGainStage, launch.options.skipLimiter, launch.options.includeEffectTails,
                          launch.options.sampleRate, config.chopFadeInSeconds.load(), config.chopFadeOutSeconds.load(),
                          config.declickFadeSeconds.load() };
    e->targetBitDepth = launch.options.bitDepth;
    return e;
}
