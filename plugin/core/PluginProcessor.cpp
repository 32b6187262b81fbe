/*
 * Boots the sampler, feeds each host block through the engine, and handles the host's tempo, the
 * session's files and finished capture takes. Construction runs boot, which stores status values,
 * then model defaults, then builds the engine and caches, and raises bootComplete last;
 * processBlock renders nothing until then. A block passes from host transport to the MIDI handler,
 * the engine's render and the reel recorder. The threads meet in atomics and in the MIDI mapping's
 * mailbox. The destructor first cuts off posted jobs, then takes down the parts they could reach.
 */
#include "PluginProcessor.h"

#include "ApplicationPaths.h"
#include "MidiTriggerInput.h"
#include "SettingsValues.h"
#include "platform/linux/PlatformCapabilities.h"
#include "state/ProjectLibrary.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <cmath>

namespace
{
    // NaN compares as different.
    bool tempoDiffers (float a, float b) noexcept
    {
        // Exact comparison without tolerance: 120.0 and 120.01 count as different.
        return ! (a == b);
    }
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      restoreLink (std::make_shared<DeferredRestoreLink>())
{
    restoreLink->processor = this;
    // The folder is passed as a callable, so it is looked up on each call instead of being fixed
    // at construction.
    reelRecorder = std::make_unique<ReelRecordingManager> (reelCapture, [this]
    {
        return ApplicationPaths::getSessionSubfolder (*this, "Reels");
    });
    captureMonitor = std::make_unique<CaptureMonitor>();
    boot();
}

PluginProcessor::~PluginProcessor()
{
    {
        // Taking the mutex waits for a job that is inside runIfAlive; later jobs find the null
        // pointer and return false. The mutex is not recursive, so the destructor must not run
        // from within such a job's body.
        const std::lock_guard<std::mutex> lock (restoreLink->mutex);
        restoreLink->processor = nullptr;
    }

    reelRecorder->stopAudioCapture();
    reelRecorder->cancelRequested = true;

    // Deletes only a take that waits for import; one whose import is still running sits in
    // captureTakeInFlightPath and is not touched.
    discardPendingCaptureTake();
    externalRecord.captureTakeRendering = false;
    externalRecord.captureMonitorActive = false;
    stopTimer();
    // Drops this reference only. Posted jobs that hold their own keep the link alive and can still
    // read its null pointer.
    restoreLink.reset();

    for (auto& cache : peakCaches)
        cache.reset();

    // The explicit resets set the order: by declaration order alone the engine would be destroyed
    // first, before the caches, monitor and recorder.
    captureMonitor.reset();
    reelRecorder.reset();
    engine.reset();
}

//==============================================================================
void PluginProcessor::boot()
{
    // Lowers bootComplete before anything is replaced, so a block that reads it from here on
    // returns before it touches the engine.
    resetStatusForBoot();

    const auto stemComponentsInstalled = ApplicationPaths::getOpenVinoFolder() != juce::File()
                                      && ApplicationPaths::getOpenVinoRuntimeLibrary().existsAsFile()
                                      && ApplicationPaths::getStemHelperExecutable().existsAsFile()
                                      && ApplicationPaths::isNonEmptyFile (ApplicationPaths::getStemModelXmlFile())
                                      && ApplicationPaths::isNonEmptyFile (ApplicationPaths::getStemModelBinFile());
    // The system is asked only when all components were found, because && stops at the first false
    // operand.
    stemEngineAvailable = stemComponentsInstalled && PlatformCapabilities::systemSupportsStemSeparation();

    const auto captureSupported = PlatformCapabilities::systemSupportsProcessCapture();
    externalRecord.captureSystemSupported = captureSupported;
    externalRecord.captureCompanionAvailable = captureSupported
                                            && ApplicationPaths::getCaptureHelperApp() != juce::File();

    // The engine is built with a reference to this processor, so the model must hold its defaults
    // before that.
    resetToDefaultState();

    // A replaced engine is destroyed only after the new one is in place.
    auto previousEngine = std::exchange (engine, std::make_unique<RealtimeManager> (*this));
    // Null on the first boot, where this does nothing.
    previousEngine.reset();

    // Must exist before the first import: buildTrackPeaks dereferences its cache without a null
    // check.
    for (auto& cache : peakCaches)
        cache = std::make_unique<WaveformPeakCache>();

    fastResampleOnImport = SettingsValues::readBoolPreference (SettingsKeys::fastResampleOnImport, true);
    alwaysPromptOriginalTempo = SettingsValues::readBoolPreference (SettingsKeys::alwaysPromptOriginalTempo, false);

    // Raised last, because processBlock uses the engine unchecked once it sees this flag.
    bootComplete = true;

    if (startupWindowOpen)
        startTimer (1000);
}

// Stores start values for the status members; the session model belongs to resetToDefaultState.
// hostBpm, hostBpmSeen and stateRestoredByHost are left alone, so a repeated boot keeps what the
// host has already reported.
void PluginProcessor::resetStatusForBoot()
{
    bootComplete = false;
    startupWindowOpen = true;
    hostTempoDiffers = true;
    numChannels = 2;
    sampleRate = 44100.0f;
    preparedBlockSize = 512;
    currentBlockSize = 512;
    maxBlockSize = 512;
    hostTransportValid = false;
    hostIsPlaying = true;
    importedSampleRate = 44100.0f;
    importedBitDepth = 16;
    reelCapture.reset();
    externalRecord.reset();

    for (auto& note : heldNotes)
        note = false;

    for (auto& span : lastClickedGapSpan)
    {
        span.startPercent = 0.0;
        span.endPercent = 0.0;
    }

    explore.reset();
    dragPreview.reset();
    compressorMeterRings.reset();
    voiceDisplay.reset();
    renderStatistics.reset();
    modelRevision = 0;
    isStandalone = wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    midiLearn.reset();
}

void PluginProcessor::resetToDefaultState()
{
    presetName.set ("Default Preset");
    isPresetDirty = false;
    playbackMode = 1;
    disableGainReduction = false;
    disableLimiter = false;
    samplerEngineConfig = {};
    clickTrack = {};
    drumMachine.store (makeDefaultDrumMachine());
    midiMapping.store ({});
    activePage = 1;
    performancePolyphony = {};
    performanceForceMidiHold = {};
    performancePlayWithDaw = {};
    performanceBypassSpacebar = {};
    stopKey.key = juce::PluginHostType().isReaper() ? Model::StopKey::shiftSpacebar : Model::StopKey::spacebar;
    reelTitle.set ("Song Name");
    producerTag.set ({});
    sessionNumber = 0;

    for (auto& record : stemCacheTable)
        record = {};

    for (auto& track : tracks)
        track.resetToDefaults();
}

//==============================================================================
void PluginProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = (float) newSampleRate;
    preparedBlockSize = samplesPerBlock;
    // A starting point that processBlock only raises: prepared with 512, a block of 1024 lifts it
    // to 1024 and a later one of 256 leaves it there, while preparedBlockSize stays 512.
    maxBlockSize = samplesPerBlock;
    numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());

    // A note whose note-off got lost across the restart would otherwise stay marked as held.
    for (auto& note : heldNotes)
        note = false;

    engine->beginAudioBlock (true);

    if (captureMonitor != nullptr)
        captureMonitor->prepare (newSampleRate, samplesPerBlock);

    setLatencySamples (0);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    auto* hostPlayHead = getPlayHead();
    const auto position = hostPlayHead != nullptr ? hostPlayHead->getPosition()
                                              : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    // A missing or zero tempo keeps the last good one. hostBpmSeen tells a reported 120 from the
    // initial 120.
    if (position.hasValue())
        if (const auto bpm = position->getBpm(); bpm.hasValue() && (float) *bpm > 0.0f)
        {
            hostBpm = (float) *bpm;
            hostBpmSeen = true;
        }

    // Runs ahead of the early return below, so the flag stays current on empty blocks too.
    updateHostTempoDiffers();

    if (std::abs (sampleRate.load() - (float) getSampleRate()) > 0.01f)
        sampleRate = (float) getSampleRate();

    // Clears outputs that have no matching input, since the host's buffer may hold old data. It
    // comes before the early return so that a block arriving before boot completes does not play
    // that data.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (channel, 0, buffer.getNumSamples());

    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0 || ! bootComplete)
        return;

    if (numChannels != buffer.getNumChannels())
        numChannels = buffer.getNumChannels();

    if (currentBlockSize != buffer.getNumSamples())
        currentBlockSize = buffer.getNumSamples();

    if (buffer.getNumSamples() > maxBlockSize)
        maxBlockSize = buffer.getNumSamples();

    HostTransport transport;

    if (const auto now = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
        now.hasValue())
    {
        transport.positionKnown = true;
        // Recording and offline rendering count as playing, even when the host does not report
        // playback.
        transport.isPlaying = now->getIsPlaying() || now->getIsRecording() || isNonRealtime();
        // Here 0 stands for a missing tempo, unlike hostBpm, which keeps the last value.
        transport.bpm = juce::jmax (0.0, now->getBpm().orFallback (0.0));
        transport.ppqKnown = now->getPpqPosition().hasValue();
        transport.ppqPosition = now->getPpqPosition().orFallback (0.0);
    }

    engine->hostTransport = transport;
    hostTransportValid = transport.positionKnown;
    hostIsPlaying = transport.isPlaying;

    {
        // Lives until the closing brace, so the mark spans MIDI handling, block entry and render.
        const auto audioThreadMark = engine->markAudioThread();
        // The mapping is taken once per block, so a new binding takes effect at a block boundary
        // and never midway through the events.
        MidiTriggerInput (*this, *engine, midiMapping.take()).handleBlock (midi);
        engine->beginAudioBlock();
        engine->renderAudioBlock (buffer);
    }

    // Comes after the render, so the reel receives the finished output.
    reelRecorder->appendReelAudio (buffer, sampleRate.load());
}

// Called from the audio thread and from the timer; it needs no lock because it only loads atomics
// and stores one.
void PluginProcessor::updateHostTempoDiffers()
{
    const auto shown = trackShownOnPage (activePage.load());
    hostTempoDiffers = tempoDiffers (hostBpm.load(), tracks[(size_t) shown].originalTempo.originalTempo.load());
}

int PluginProcessor::trackShownOnPage (int page) noexcept
{
    // Page 3 gives track 2; page 0 gives -1, clamped to 0; page 12 gives 11, clamped to 8.
    return clampTrack (page - 1);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginProcessorEditor (*this);
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void PluginProcessor::setStateInformation (const void*, int)
{
    // Makes timerCallback leave the original tempo alone instead of adopting the host's.
    stateRestoredByHost = true;
}

//==============================================================================
void PluginProcessor::timerCallback()
{
    stopTimer();

    // Without hostBpmSeen the initial 120 would be adopted as if the host had reported it.
    if (! isStandalone && ! stateRestoredByHost && hostBpmSeen)
    {
        auto& originalTempo = tracks[(size_t) trackShownOnPage (activePage.load())].originalTempo.originalTempo;
        const auto bpm = hostBpm.load();

        // With the host at 140 and the track at 120, the track becomes 140 and the host is
        // notified; equal tempos leave the session unchanged and send nothing.
        if (tempoDiffers (bpm, originalTempo.load()))
        {
            originalTempo = bpm;
            notifyHostStateChanged();
        }

        // The host may not be sending blocks, so the flag is refreshed here rather than left for
        // the next one.
        updateHostTempoDiffers();
    }

    startupWindowOpen = false;
}

void PluginProcessor::notifyHostStateChanged()
{
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

juce::File PluginProcessor::getSessionChildFile (const juce::String& name) const
{
    const auto folder = ApplicationPaths::getSessionFolder (sessionNumber.load());
    // Passes "no session" on as an empty File; a child built on an empty path would look like a
    // real location.
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

void PluginProcessor::cleanUpSessionStemCache()
{
    const auto projectSaved = ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (sessionNumber.load())).existsAsFile();
    const auto stemCache = getSessionChildFile (ApplicationPaths::getStemsFolderName());

    if (stemCache.getFullPathName().isEmpty() || ! stemCache.isDirectory())
        return;

    // A saved project leaves the choice of folders to the engine. Otherwise the whole folder goes,
    // but only if it passes the check against the data root and session prefix, as a recursive
    // delete cannot be undone.
    if (projectSaved)
        engine->removeUnsavedStemCacheFolders (stemCache);
    else if (ApplicationPaths::isSessionStemCacheFolder (stemCache, ApplicationPaths::getDataRootFolder(),
                                                         ApplicationPaths::getSessionFolderPrefix()))
        stemCache.deleteRecursively();

    // The write target may just have been deleted, so it is forgotten; -1 means no track.
    engine->stemCacheWriteFolder.clear();
    engine->stemCacheWriteTrack = -1;
}

void PluginProcessor::buildTrackPeaks (int track, const juce::AudioBuffer<float>& audio, int startSample, int endSample)
{
    auto& cache = *peakCaches[(size_t) clampTrack (track)];
    // Only the end is clamped; callers must pass a startSample of 0 or more.
    endSample = juce::jmin (endSample, audio.getNumSamples());
    const auto columns = cache.columnCount;

    // An empty range leaves the cache's earlier peaks in place.
    if (startSample >= endSample || columns <= 0)
        return;

    std::deque<WaveformPeak> peaks ((size_t) columns);
    // Integer division; the last column takes the remainder. 1003 samples in 100 columns give a
    // width of 10, and the last column covers 990 to 1003, 13 samples.
    const auto width = (endSample - startSample) / columns;

    for (int column = 0; column < columns; ++column)
    {
        const auto from = startSample + column * width;
        const auto to = column == columns - 1 ? endSample : from + width;
        auto& peak = peaks[(size_t) column];

        // All channels feed the same peak, so a column shows the widest swing found in any of
        // them.
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* samples = audio.getReadPointer (channel);

            for (int i = from; i < to; ++i)
            {
                peak.min = juce::jmin (peak.min, samples[i]);
                peak.max = juce::jmax (peak.max, samples[i]);
            }
        }
    }

    cache.setPeaks (std::move (peaks));
}

void PluginProcessor::discardPendingCaptureTake()
{
    if (pendingCaptureTakePath.isEmpty())
        return;

    juce::File (pendingCaptureTakePath).deleteFile();
    pendingCaptureTakePath.clear();
    externalRecord.captureTakeHeld = false;
}

void PluginProcessor::handleCaptureTakeImportFinished (const juce::String& takePath, bool imported)
{
    // Accepts one report per take: the path is cleared below, so a repeated report, or one for
    // another take, is ignored.
    if (captureTakeInFlightPath.isEmpty() || captureTakeInFlightPath != takePath)
        return;

    captureTakeInFlightPath.clear();
    externalRecord.captureTakeRendering = false;

    if (imported)
    {
        externalRecord.externalRecordOpen = false;
        // Closing the capture session (at once, or after the running capture has stopped) belongs
        // to the capture client, which owns the session.
        return;
    }

    const juce::File take (takePath);

    // After a failed import the take is held, provided its file still exists, until
    // discardPendingCaptureTake deletes it or it is taken up again. Path and flag are set together
    // here and cleared together there.
    if (take.existsAsFile())
    {
        pendingCaptureTakePath = takePath;
        externalRecord.captureTakeHeld = true;
    }
}
