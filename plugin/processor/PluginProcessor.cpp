#include "PluginProcessor.h"
#include "DebugInfoReport.h"

#include "core/ApplicationPaths.h"
#include "core/MessageThreadHold.h"
#include "core/SettingsValues.h"
#include "core/StemCacheFolders.h"
#include "core/ThreadReaper.h"
#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/FrameworkChildren.h"
#include "platform/linux/PathKind.h"
#include "platform/linux/PlatformCapabilities.h"
#include "platform/linux/ThreadCancellation.h"
#include "state/HostStateBlob.h"
#include "state/PluginStateReader.h"
#include "state/ProjectLibrary.h"
#include "state/SavedStemFolders.h"
#include "TestHooks.h"
#include "ui/shell/EditorShellServices.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <cmath>
#include <limits>

namespace
{
    // Instances alive in this process. When the last one goes the host may unload the library next,
    // so the workers handed to the reaper are waited for then, for at most this long (a cancelled
    // web request takes up to a second to return).
    std::atomic<int> liveInstances { 0 };
    constexpr int unloadDrainTimeoutMs = 3000;
    constexpr int messageThreadHoldTimeoutMs = 2000;

    // NaN compares as different.
    bool tempoDiffers (float a, float b) noexcept
    {
        return ! (a == b);
    }
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      restoreLink (std::make_shared<DeferredRestoreLink>())
{
    ++liveInstances;
    restoreLink->processor = this;
    reelRecorder = std::make_unique<ReelRecordingManager> (reelCapture, [this]
    {
        return ApplicationPaths::getSessionSubfolder (*this, "Reels");
    });
    reelRecorder->currentSampleRate = [this] { return preparedByHost.load() ? sampleRate.load() : 0.0f; };
    reelRecorder->revealOutput = [] (const juce::File& file) { return DesktopLauncher::revealInFileManager (file).wasOk(); };
    captureMonitor = std::make_unique<CaptureMonitor>();
    boot();
    externalRecordServices = std::make_unique<ExternalRecordServices> (*this, *captureMonitor);
}

PluginProcessor::~PluginProcessor()
{
    tearDown();

    // The framework's settings queries are reaped too, so that no child of ours is left a zombie
    // of the host; with the last instance the library may go next, so those still running are
    // waited for.
    if (--liveInstances == 0)
    {
        ThreadReaper::waitForPendingThreads (unloadDrainTimeoutMs);
        FrameworkChildren::reapAll (unloadDrainTimeoutMs);
    }
    else
    {
        FrameworkChildren::reapEnded();
    }
}

void PluginProcessor::tearDown()
{
    // A host may end us on a thread of its own while the framework's message thread runs our timers
    // and the engine's posted jobs (an LV2 host that has just closed the editor hands that thread
    // back at that moment, with the messages it missed waiting). With that thread held between
    // messages none of them is running while we come apart, and once it goes on the timers are
    // stopped and the posted jobs find the engine gone. Nothing below waits for the message thread.
    const MessageThreadHold messageThreadHeld (messageThreadHoldTimeoutMs);

    {
        const std::lock_guard<std::mutex> lock (restoreLink->mutex);
        restoreLink->processor = nullptr;
    }

    reelRecorder->stopAudioCapture();
    reelRecorder->cancelRequested = true;

    externalRecordServices.reset();
    discardPendingCaptureTake();
    externalRecord.captureTakeRendering = false;
    externalRecord.captureMonitorActive = false;
    stopTimer();
    restoreLink.reset();

    for (auto& cache : peakCaches)
        cache.reset();

    engine->attachCaptureMonitor (nullptr);
    captureMonitor.reset();
    reelRecorder.reset();
    engine.reset();
}

//==============================================================================
void PluginProcessor::boot()
{
    resetForBoot();
    modelRevision = 0;
    isStandalone = wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    StemComponents::refresh (*this);

    const auto captureSupported = PlatformCapabilities::systemSupportsProcessCapture();
    externalRecord.captureSystemSupported = captureSupported;
    externalRecord.captureCompanionAvailable = captureSupported
                                            && ApplicationPaths::getCaptureHelperApp() != juce::File();

    resetToDefaultState();
    applyTestHooks (*this);

    // A replaced engine is destroyed only after the new one is in place.
    auto previousEngine = std::exchange (engine, std::make_unique<RealtimeManager> (*this, *this, peakCaches));
    previousEngine.reset();
    engine->onImportFinished ([this] (const juce::String& path, bool imported)
    {
        handleCaptureTakeImportFinished (path, imported);
    });
    engine->onSavedStateChanged ([this] { refreshSerializedInternalState(); });
    engine->attachCaptureMonitor (captureMonitor.get());

    for (auto& cache : peakCaches)
        cache = std::make_unique<WaveformPeakCache>();

    fastResampleOnImport = SettingsValues::readBoolPreference (SettingsKeys::fastResampleOnImport, true);
    alwaysPromptOriginalTempo = SettingsValues::readBoolPreference (SettingsKeys::alwaysPromptOriginalTempo, false);

    bootComplete = true;

    // A host may construct the processor off the message thread; the first snapshot is built here all the same.
    bootRefreshInProgress = true;
    refreshSerializedInternalState();
    bootRefreshInProgress = false;

    if (startupWindowOpen)
        startTimer (1000);
}

//==============================================================================
void PluginProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = (float) newSampleRate;
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    maxBlockSize = juce::jmax (1, samplesPerBlock);
    numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());

    for (auto& note : heldNotes)
        note = false;

    engine->beginAudioBlock (true);

    if (captureMonitor != nullptr)
        captureMonitor->prepare (newSampleRate, samplesPerBlock);

    setLatencySamples (0);
    preparedByHost = true;
}

// Both audio entry points hold the host's thread cancellation off while they render: an unwind
// through the noexcept render would end the process. A cancel that came meanwhile acts on the way out.
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto cancellation = ThreadCancellation::holdOff();

    if (renderHostBlock (buffer, midi))
        reelRecorder->appendReelAudio (buffer, sampleRate.load());

    spendTestRenderLoad (buffer.getNumSamples(), getSampleRate());
    ThreadCancellation::restore (cancellation);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The engine plays on unheard, so that keys released while bypassed are released and the
    // voices keep the host's time.
    const auto cancellation = ThreadCancellation::holdOff();
    const auto rendered = renderHostBlock (buffer, midi);
    buffer.clear();

    if (rendered)
        reelRecorder->appendReelAudio (buffer, sampleRate.load());

    ThreadCancellation::restore (cancellation);
}

bool PluginProcessor::renderHostBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    auto* hostPlayHead = getPlayHead();
    const auto position = hostPlayHead != nullptr ? hostPlayHead->getPosition()
                                              : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    if (position.hasValue())
        if (const auto bpm = position->getBpm(); bpm.hasValue() && (float) *bpm > 0.0f)
        {
            hostBpm = (float) *bpm;
            hostBpmSeen = true;
        }

    updateHostTempoDiffers();

    if (std::abs (sampleRate.load() - (float) getSampleRate()) > 0.01f)
        sampleRate = (float) getSampleRate();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (channel, 0, buffer.getNumSamples());

    // Before the first preparation nothing is built to render with, and building it here would
    // allocate on the audio thread: the block stays silent, only its MIDI is taken.
    if (! preparedByHost.load())
    {
        buffer.clear();
        takeMidiWithoutAudio (midi);
        return false;
    }

    if (buffer.getNumChannels() == 0 || ! bootComplete)
        return false;

    // An empty block renders nothing, but its events (a note-off above all) take effect at the
    // start of the next one.
    if (buffer.getNumSamples() == 0)
    {
        takeMidiWithoutAudio (midi);
        return false;
    }

    if (numChannels != buffer.getNumChannels())
        numChannels = buffer.getNumChannels();

    if (buffer.getNumSamples() > maxBlockSize)
        maxBlockSize = buffer.getNumSamples();

    HostTransport transport;

    if (const auto now = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
        now.hasValue())
    {
        transport.positionKnown = true;
        transport.isPlaying = now->getIsPlaying() || now->getIsRecording() || isNonRealtime();
        transport.bpm = juce::jmax (0.0, now->getBpm().orFallback (0.0));
        transport.ppqKnown = now->getPpqPosition().hasValue();
        transport.ppqPosition = now->getPpqPosition().orFallback (0.0);
    }

    engine->setHostTransport (transport);
    hostTransportValid = transport.positionKnown;
    hostIsPlaying = transport.isPlaying;

    renderInPieces (buffer, midi);
    return true;
}

void PluginProcessor::renderInPieces (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    const auto audioThreadMark = engine->markAudioThread();
    auto input = engine->midiInput (midiMapping.take());
    const auto total = buffer.getNumSamples();

    // The engine is prepared for the announced block size; a host that passes more gets the same
    // output, rendered in pieces of at most that size.
    const auto pieceLimit = juce::jmax (1, preparedBlockSize.load());

    for (int start = 0; start < total;)
    {
        const auto length = juce::jmin (pieceLimit, total - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        if (currentBlockSize != length)
            currentBlockSize = length;

        input.handleBlock (midi, start, length, start + length >= total);
        engine->beginAudioBlock();
        engine->renderAudioBlock (piece);
        start += length;
    }
}

void PluginProcessor::takeMidiWithoutAudio (const juce::MidiBuffer& midi) noexcept
{
    const auto audioThreadMark = engine->markAudioThread();
    engine->midiInput (midiMapping.take()).handleBlock (midi, 0, 0, true);
}

double PluginProcessor::getTailLengthSeconds() const
{
    // Delay feedback and reverb ring on for as long as their settings make them, so a host must
    // never cut them short; without them what remains (modulation delays, the compressor's release,
    // the limiter's lookahead) is over within a quarter of a second.
    for (const auto& track : tracks)
    {
        const auto& rack = track.effectsRack.get();
        const auto shownAndOn = [&rack] (int type) { return rack.ShownKeys[(size_t) type] && *rack.getEnabledFlag (type); };

        if (shownAndOn (Model::effectDelay) || shownAndOn (Model::effectReverb) || track.reverb.UseReverb.load())
            return std::numeric_limits<double>::infinity();
    }

    return 0.25;
}

void PluginProcessor::updateHostTempoDiffers()
{
    const auto shown = trackShownOnPage (activePage.load());
    hostTempoDiffers = tempoDiffers (hostBpm.load(), tracks[(size_t) shown].originalTempo.originalTempo.load());
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    auto* editor = new PluginProcessorEditor (*this, { *this, *this, engine->getRequests(), engine->getStatusSnapshot(), peakService,
                                                       editingServices, *this });
    editor->getShellServices().diagnosticsReport = [this] { return buildDebugInfoReport (*this); };
    editor->getShellServices().exportHost = &exportServices;
    editor->getShellServices().externalRecordHost = externalRecordServices.get();
    editor->getShellServices().reelRecorderHost = reelRecorder.get();
    return editor;
}

//==============================================================================
namespace
{
    bool onMessageThread()
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A blob handed over but not applied yet goes back unchanged.
    if (hostState.copyPendingBlob (destData))
        return;

    if (! onMessageThread())
    {
        HostStateBlob::writeFromSnapshot (hostState.copySnapshotForHost(), destData);
        return;
    }

    HostStateBlob::write (*this, destData);
    hostState.noteHostStemFolders (SavedStemFolders::ofTable (stemCacheTable));
    refreshSerializedInternalState();
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestoredByHost = true;

    if (onMessageThread())
    {
        hostState.dropPendingBlob();

        if (const auto tree = HostStateBlob::read (data, sizeInBytes); tree.isValid())
            applyHostState (tree);

        return;
    }

    const auto generation = hostState.replacePendingBlob (data, sizeInBytes);
    const auto posted = juce::MessageManager::callAsync ([link = restoreLink]
    {
        link->runIfAlive ([] (PluginProcessor& p) { p.applyPendingHostState(); });
    });

    // A blob that will never be applied must not be handed back as if it were the state.
    if (! posted)
        hostState.dropPendingBlobIf (generation);
}

void PluginProcessor::applyPendingHostState()
{
    const auto pending = hostState.copyPending();

    if (! pending.has_value())
        return;

    const auto tree = HostStateBlob::read (pending->blob.getData(), (int) pending->blob.getSize());
    stateRestoredByHost = true;

    if (tree.isValid())
        applyHostState (tree);

    hostState.dropPendingBlobIf (pending->generation);
}

void PluginProcessor::applyHostState (const juce::ValueTree& pluginState)
{
    applyState (pluginState);

    // The host holds this state, and whatever stems it names.
    hostState.noteHostStemFolders (SavedStemFolders::ofTable (stemCacheTable));
}

void PluginProcessor::applyState (const juce::ValueTree& pluginState)
{
    stateRestoredByHost = true;

    // What each track's audio came from before the state arrives.
    std::array<juce::String, numTracks> heldPaths;

    for (int t = 0; t < numTracks; ++t)
        heldPaths[(size_t) t] = tracks[(size_t) t].lastImportPath.get();

    if (pluginState.isValid())
    {
        const auto internalState = pluginState.getChildWithName ("InternalState");

        if (! pluginState.getChildWithName ("ParameterState").isValid() || ! internalState.isValid())
            return;

        PluginStateReader::restoreInternalState (*this, internalState);
    }

    refreshSerializedInternalState();
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true).withNonParameterStateChanged (true));

    // The first state after creation brings every track's audio back; a later one (host undo,
    // A/B compare, a preset) only what changed, the rest is already loaded.
    if (importStatus.autoReimportOnRestore.exchange (false))
        checkLastImportFiles();
    else
        checkLastImportFiles (&heldPaths);

    updateHostTempoDiffers();
    ++modelRevision;
}

void PluginProcessor::checkLastImportFiles (const std::array<juce::String, numTracks>* heldPaths)
{
    juce::StringArray missing;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto path = tracks[(size_t) t].lastImportPath.get();

        if (path.isEmpty())
        {
            emptyTrackAudio (t);
            continue;
        }

        if (heldPaths != nullptr && (*heldPaths)[(size_t) t] == path)
            continue;

        if (kindOfPath (path) == PathKind::regularFile)
            engine->queueHandleFileDialogImport (path, t, true);
        else
            missing.add (path);
    }

    if (missing.isEmpty())
        return;

    dialogs.missingFiles.set (missing.joinIntoString (", "));
    dialogs.autoImportFileNotFound = true;
}

void PluginProcessor::emptyTrackAudio (int track)
{
    if (! engine->getTrackAudio (track).hasPlayableAudio())
        return;

    // Only the audio goes: the chops, saved chops and settings the state has just restored stay.
    // An import of the track begun meanwhile brings newer audio and keeps it.
    engine->queueTask ([this, track] (RealtimeManager& e)
    {
        if (jobs.importTrack.load() != track)
            e.clearTrackAudio (track);
    });
}

void PluginProcessor::refreshSerializedInternalState()
{
    if (! bootRefreshInProgress && ! onMessageThread())
    {
        // Dropped when the framework cannot post: the message thread is gone with the host's session.
        juce::MessageManager::callAsync ([link = restoreLink]
        {
            link->runIfAlive ([] (PluginProcessor& p) { p.refreshSerializedInternalState(); });
        });
        return;
    }

    hostState.refreshSnapshot ([this] (juce::MemoryBlock& text) { return HostStateBlob::writeSnapshotText (*this, text); },
                               SavedStemFolders::ofTable (stemCacheTable));
}

//==============================================================================
void PluginProcessor::timerCallback()
{
    stopTimer();

    if (! isStandalone && ! stateRestoredByHost && hostBpmSeen)
    {
        auto& originalTempo = tracks[(size_t) trackShownOnPage (activePage.load())].originalTempo.originalTempo;
        const auto bpm = hostBpm.load();

        if (tempoDiffers (bpm, originalTempo.load()))
        {
            originalTempo = bpm;
            notifyHostStateChanged();
        }

        updateHostTempoDiffers();
    }

    startupWindowOpen = false;
}

void PluginProcessor::notifyHostStateChanged()
{
    refreshSerializedInternalState();
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void PluginProcessor::cleanUpSessionStemCache()
{
    const auto projectSaved = ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (sessionNumber.load())).existsAsFile();
    const auto stemCache = getSessionChildFile (ApplicationPaths::getStemsFolderName());

    if (stemCache.getFullPathName().isEmpty() || ! stemCache.isDirectory())
        return;

    if (projectSaved)
        engine->removeUnsavedStemCacheFolders (stemCache);
    else if (ApplicationPaths::isSessionStemCacheFolder (stemCache, ApplicationPaths::getDataRootFolder(),
                                                         ApplicationPaths::getSessionFolderPrefix()))
        removeStemCacheExceptSaved (stemCache);

    engine->forgetStemCacheWrite();
}

void PluginProcessor::removeStemCacheExceptSaved (const juce::File& stemCache)
{
    const auto saved = getSavedStemCacheFolders();

    if (saved.isEmpty())
    {
        stemCache.deleteRecursively();
        return;
    }

    // The host saved a state that names some of the folders: only the others go.
    for (const auto& entry : juce::RangedDirectoryIterator (stemCache, false, "*", juce::File::findDirectories))
        if (const auto path = entry.getFile().getFullPathName(); ! saved.contains (path))
            StemCacheFolders::deleteTrackFolder (path, stemCache);
}

juce::StringArray PluginProcessor::getSavedStemCacheFolders() const
{
    auto folders = hostState.getHostStemFolders();
    folders.addArray (SavedStemFolders::ofProject (ApplicationPaths::getSessionFolder (sessionNumber.load()),
                                                   getSessionChildFile (ApplicationPaths::getStemsFolderName())));
    return folders;
}

void PluginProcessor::writeUnsavedStemCaches()
{
    if (engine != nullptr)
        engine->writeUnsavedStemCaches();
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
    if (captureTakeInFlightPath.isEmpty() || captureTakeInFlightPath != takePath)
        return;

    captureTakeInFlightPath.clear();
    externalRecord.captureTakeRendering = false;

    if (imported)
    {
        externalRecord.externalRecordOpen = false;
        dialogs.showExternalRecord = false;

        if (externalRecordServices != nullptr)
            externalRecordServices->endCaptureSession();

        return;
    }

    const juce::File take (takePath);

    if (take.existsAsFile())
    {
        pendingCaptureTakePath = takePath;
        externalRecord.captureTakeHeld = true;
    }
}
