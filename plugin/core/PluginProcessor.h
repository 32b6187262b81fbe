#pragma once

#include "CompressorMeterRings.h"
#include "ExploreState.h"
#include "ExternalRecordStatus.h"
#include "JobFlags.h"
#include "MidiLearnState.h"
#include "ReelCaptureStatus.h"
#include "SettingsManager.h"
#include "DrumMachine.h"
#include "LastImportedFile.h"
#include "MidiMapping.h"
#include "ProcessorScalars.h"
#include "RenderStatistics.h"
#include "StemCacheRecord.h"
#include "TrackRecord.h"
#include "VoiceDisplayStatus.h"
#include "TrackVoiceStatus.h"

#include "capture/CaptureMonitor.h"
#include "engine/ImportStatus.h"
#include "engine/RealtimeManager.h"
#include "export/ReelRecordingManager.h"
#include "ui/waveform/WaveformPeakCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// The plug-in's root object. It owns the session model, the settings store, the per-track waveform
// caches and the capture monitor's buffers, and answers the host.
//
// Threads: the host's creating thread runs the constructor and boot; the audio thread runs
// processBlock; everything else runs on the message thread. Every status member shared with the
// audio thread or the views is an atomic.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::Timer
{
public:
    static constexpr int numTracks = 9;
    static constexpr int numMidiNotes = 128;

    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override                 { return "Tavik Sampler"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                { return 0.0; }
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
    void notifyHostStateChanged();

    // The child `name` of the current session's folder (not created); empty without a session.
    juce::File getSessionChildFile (const juce::String& name) const;

    // Message thread, when a project is started or opened: removes the current session's stem cache,
    // all of it when the session has no saved project, else only what no track keeps.
    void cleanUpSessionStemCache();

    // Fills a track's waveform cache with one {min, max} peak per column over [startSample, endSample).
    void buildTrackPeaks (int track, const juce::AudioBuffer<float>& audio, int startSample, int endSample);

    // Message thread: stores the default of every session-model value (boot, new and open project).
    void resetToDefaultState();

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

    // The track shown on a page: page p shows track p - 1; the performance page (0) counts as
    // track 0 and pages above 9 as track 8.
    static int trackShownOnPage (int page) noexcept;

    // Views: plays a chop of the track of the current page (the performance page plays track 0).
    void triggerChopOnCurrentTrack (int chopIndex)
    {
        if (engine != nullptr)
            engine->queueTriggerChop (trackShownOnPage (activePage.load()), chopIndex);
    }

    // Views: the active track's playhead in percent of its length, 0..100.
    float getActiveTrackPlayheadPercent() const noexcept
    {
        return engine != nullptr ? engine->playbackCommands.getActiveTrackPlayheadPercent() : 0.0f;
    }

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

    //==============================================================================
    // Status shared with the audio thread and the views.
    std::atomic<bool> bootComplete { false };
    std::atomic<bool> startupWindowOpen { false };   // true from boot until the timer's tick
    std::atomic<bool> hostTempoDiffers { false };    // hostBpm differs from the shown track's original tempo
    std::atomic<int> numChannels { 0 };
    std::atomic<float> sampleRate { 0.0f };
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<int> currentBlockSize { 0 };
    std::atomic<int> maxBlockSize { 0 };
    std::atomic<bool> hostTransportValid { false };
    std::atomic<bool> hostIsPlaying { true };
    std::atomic<float> importedSampleRate { 0.0f };
    std::atomic<int> importedBitDepth { 0 };
    std::atomic<bool> fastResampleOnImport { false };
    std::atomic<bool> alwaysPromptOriginalTempo { false };
    ReelCaptureStatus reelCapture;
    ExternalRecordStatus externalRecord;
    std::atomic<bool> stemEngineAvailable { false };
    JobFlags jobs;
    std::atomic<int> analysingTrack { -1 };   // track of the running chop analysis; the chop jobs write it
    ImportStatus importStatus;
    std::array<std::atomic<bool>, numMidiNotes> heldNotes {};

    struct GapSpan
    {
        std::atomic<double> startPercent { 0.0 };
        std::atomic<double> endPercent { 0.0 };
    };
    std::array<GapSpan, numTracks> lastClickedGapSpan {};   // written by the gap-span trigger

    ExploreState explore;
    DragPreviewState dragPreview;
    CompressorMeterRings compressorMeterRings;   // what the render pass publishes per 5 ms column
    VoiceDisplayStatus voiceDisplay;
    RenderStatistics renderStatistics;
    std::atomic<bool> playbackStopped { false };
    TrackVoiceStatus trackVoiceStatus;
    std::atomic<int> modelRevision { 0 };   // raised by every edit site after an undoable step
    std::atomic<bool> isStandalone { false };
    MidiLearnState midiLearn;

    // Session model.
    // The message thread stores these (undoable actions, state reader, reset): scalars as atomics
    // that any thread may read, texts through SharedText (never read on the audio thread), large
    // values through their PublishedValue, whose mailbox the audio thread takes from at the start
    // of each block (the MIDI mapping in processBlock, the others in the engine's block entry).
    SharedText presetName { "Unnamed Preset" };
    std::atomic<bool> isPresetDirty { false };      // changed since the preset was loaded or saved
    std::atomic<int> playbackMode { 1 };            // engine-wide playback mode
    std::atomic<bool> disableGainReduction { false };
    std::atomic<bool> disableLimiter { false };
    Model::SamplerEngineConfig samplerEngineConfig;
    Model::ClickTrack clickTrack;
    PublishedValue<MidiMapping> midiMapping;
    std::atomic<int> activePage { 1 };       // 0 the performance page, 1..9 the track pages
    Model::PerformancePolyphony performancePolyphony;
    Model::PerformanceForceMidiHold performanceForceMidiHold;
    Model::PerformancePlayWithDaw performancePlayWithDaw;
    Model::PerformanceBypassSpacebar performanceBypassSpacebar;
    Model::StopKey stopKey;
    SharedText reelTitle { "Song Name" };
    SharedText producerTag;
    std::atomic<int> sessionNumber { 0 };    // 0 until the session's folder is first needed
    StemCacheTable stemCacheTable;           // message thread only; reaches no other thread
    PublishedValue<Model::DrumMachine> drumMachine;
    std::array<TrackRecord, numTracks> tracks;

    // The last imported file travels the other way: stored by boot (before audio runs) and by the
    // import's completion on the audio thread; taken by the diagnostics report on the message thread.
    PublishedValue<LastImportedFile> lastImportedFile;

    // A track number clamped into 0..8, and the record it addresses.
    static int clampTrack (int track) noexcept          { return juce::jlimit (0, numTracks - 1, track); }
    TrackRecord& getTrack (int track) noexcept             { return tracks[(size_t) clampTrack (track)]; }
    const TrackRecord& getTrack (int track) const noexcept { return tracks[(size_t) clampTrack (track)]; }

    // Kept here for the main screen, which outlives none of the processor.
    std::atomic<juce::int64> playStampCounter { 0 };
    std::atomic<int> lastSeenNowPlayingCounter { 0 };

    SettingsManager settings;

    std::atomic<float> hostBpm { 120.0f };
    std::atomic<bool> hostBpmSeen { false };
    std::atomic<bool> stateRestoredByHost { false };
    std::atomic<bool> freshInstance { true };   // no import and no host state applied yet

    // Capture take hand-off (message thread).
    std::atomic<bool> closeCaptureAfterTake { false };
    juce::String captureTakeInFlightPath;
    juce::String pendingCaptureTakePath;

    std::unique_ptr<ReelRecordingManager> reelRecorder;   // its audio ring is fed by processBlock
    std::unique_ptr<CaptureMonitor> captureMonitor;
    std::array<std::unique_ptr<WaveformPeakCache>, numTracks> peakCaches;
    std::unique_ptr<RealtimeManager> engine;   // created by boot, torn down by the destructor

    std::atomic<bool> bootRefreshInProgress { false };

private:
    void boot();
    void resetStatusForBoot();
    void updateHostTempoDiffers();

    std::shared_ptr<DeferredRestoreLink> restoreLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
