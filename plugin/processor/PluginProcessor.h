#pragma once

#include "engine/block/CaptureMonitor.h"
#include "processor/EngineCommandHost.h"
#include "processor/EngineExportHost.h"
#include "processor/ExternalRecordServices.h"
#include "processor/TrackPeakService.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/SettingsManager.h"
#include "core/TrackCount.h"
#include "audio/WaveformPeakCache.h"
#include "engine/block/RealtimeManager.h"
#include "export/ReelRecordingManager.h"
#include "state/HostStateStore.h"
#include "state/ProjectSessionHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// The plug-in's root object. It is the session model and its status (both reached by the engine
// and the views by reference, never through this class), and owns the engine, the settings store,
// the per-track waveform caches, the reel recorder and the capture monitor, and answers the host.
//
// Threads: the host's creating thread runs the constructor and boot; the audio thread runs
// processBlock; everything else runs on the message thread.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::Timer,
                        public ProjectSessionHost,   // ahead of the model: a base far into the object trips the sanitizer's vptr check
                        public SessionModel,
                        public SessionStatus
{
public:
    using SessionModel::numMidiNotes;

    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override                 { return "Tavik Sampler"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: silent output; the MIDI still reaches the engine.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    // Message thread: how long the output rings on after the last note.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override                           { return true; }
    bool producesMidi() const override                          { return false; }
    bool isMidiEffect() const override                          { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                             { return true; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return "Default"; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Fires once, one second after boot: adopts the host's tempo as the shown track's original tempo.
    void timerCallback() override;

    //==============================================================================
    // Refreshes the serialised state and tells the host that non-parameter state changed.
    void notifyHostStateChanged() override;

    // Rebuilds the snapshot of "InternalState" that hosts get off the message thread. Any thread:
    // off the message thread it posts itself there (through the restore link, so it does nothing
    // once the processor is gone), except during boot, which builds the first snapshot at once.
    void refreshSerializedInternalState();

    // Message thread: applies a "PLUGINSTATE" tree that holds both "ParameterState" and
    // "InternalState"; a valid tree without either changes nothing. Then the snapshot is rebuilt,
    // the host told, and the tracks' audio brought in line with the restored last-import paths.
    // An invalid tree (a project that parsed to nothing) reads nothing but does the rest. Virtual
    // so that the host-state tests can watch which trees arrive.
    void applyState (const juce::ValueTree& pluginState) override;

    // Message thread: re-imports, keeping the restored chops, every track whose last-import path
    // names a regular file, or with `heldPaths` only the tracks whose path differs from what they
    // held. Paths that name no regular file stay in their tracks and are listed in the
    // "File Not Found" notice. A track without a path lets go of the audio it still holds.
    void checkLastImportFiles (const std::array<juce::String, numTracks>* heldPaths = nullptr);

    // A restored track without a file: the audio it still holds stops playing.
    void emptyTrackAudio (int track);

    // Message thread: the body of the restore that an off-thread setStateInformation posts. Applies
    // the blob that waits, unless a newer one replaced it meanwhile (that one's own restore follows).
    void applyPendingHostState();

    // Message thread: applies a state the host gave us; the stem folders it names are the host's.
    void applyHostState (const juce::ValueTree& pluginState);

    // Message thread, when a project is started or opened: removes the current session's stem cache,
    // all of it when the session has no saved project, else only what no track keeps; never a
    // folder that a saved state names (getSavedStemCacheFolders).
    void cleanUpSessionStemCache() override;

    // Message thread: the folders named with saved stems by the session's project file and by every
    // state the host took from us or gave us.
    juce::StringArray getSavedStemCacheFolders() const override;

    // Message thread: the engine writes again the stems its failed cache writes kept in memory.
    void writeUnsavedStemCaches() override;

    // A session without a saved project: its whole stem cache goes, except the track folders a
    // state the host holds names.
    void removeStemCacheExceptSaved (const juce::File& stemCache);

    // Message thread, for a new or opened project: see ProjectSessionHost.
    bool clearAllTrackAudio (std::function<void()> onAccepted) override
    {
        return engine->clearAllTrackAudio (std::move (onAccepted));
    }

    struct ReelTitleInfo
    {
        juce::String title;
        juce::String producerTag;
    };

    // Copies of the reel title and producer tag (message thread).
    ReelTitleInfo getReelTitleInfo() const { return { reelTitle.get(), producerTag.get() }; }

    // Deletes the finished take that waits to be imported, if any.
    void discardPendingCaptureTake();

    // The import follow-up reports how the import of a capture take ended.
    void handleCaptureTakeImportFinished (const juce::String& takePath, bool imported);

    // Keeps jobs posted to the message thread from reaching a destroyed processor: each job holds a
    // reference and runs its body only while `processor` is set. The destructor clears it first.
    struct DeferredRestoreLink
    {
        std::mutex mutex;
        PluginProcessor* processor = nullptr;

        // Runs body (PluginProcessor&) under the link's mutex when the processor still exists.
        template <typename Body>
        bool runIfAlive (Body&& body)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (processor == nullptr)
                return false;

            body (*processor);
            return true;
        }
    };

    std::shared_ptr<DeferredRestoreLink> getRestoreLink() const { return restoreLink; }

    SettingsManager settings;

    std::atomic<bool> hostBpmSeen { false };
    std::atomic<bool> stateRestoredByHost { false };

    // Capture take hand-off (message thread).
    std::atomic<bool> closeCaptureAfterTake { false };
    juce::String captureTakeInFlightPath;
    juce::String pendingCaptureTakePath;

    std::unique_ptr<ReelRecordingManager> reelRecorder;   // its audio ring is fed by processBlock
    std::unique_ptr<CaptureMonitor> captureMonitor;
    std::unique_ptr<ExternalRecordServices> externalRecordServices;   // External Record's session, over captureMonitor
    TrackPeakCaches peakCaches;
    std::unique_ptr<RealtimeManager> engine;   // created by boot, torn down by the destructor

    std::atomic<bool> bootRefreshInProgress { false };

    HostStateStore hostState;   // the snapshot and a blob waiting for the message thread

    // The editing commands' services (message thread): the engine's queue, jobs and audio reads,
    // and where the plug-in runs.
    EngineCommandHost editingServices { engine, [this] { return wrapperType == wrapperType_Standalone; } };
    TrackPeakService peakService { peakCaches, engine };   // the views' peaks

    // The export dialog's services (message thread): the engine's facts and the export starters.
    EngineExportHost exportServices { engine, *this, *this };

    // Set by the first preparation; until then audio callbacks are answered with silence.
    std::atomic<bool> preparedByHost { false };

private:
    void boot();
    // Everything that runs on the message thread or on workers, stopped and destroyed in order.
    void tearDown();
    // The host block through the engine; false when nothing was rendered (no preparation yet, no
    // channels or samples).
    bool renderHostBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;
    void renderInPieces (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;
    void takeMidiWithoutAudio (const juce::MidiBuffer& midi) noexcept;
    void updateHostTempoDiffers();

    std::shared_ptr<DeferredRestoreLink> restoreLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
