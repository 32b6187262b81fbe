#pragma once

#include "support/EngineTestBase.h"
#include "support/EngineParts.h"

#include <memory>

// An engine without a processor: the session model, its status and the waveform caches the engine
// plays from and reports into, set up as the processor's boot sets them up, and the host's side of
// preparing the engine and running its blocks. For engine tests that need no MIDI path, host
// transport or host notification.
class EngineRig
{
public:
    EngineRig() { boot(); }

    // The model and the status at their boot values, filled waveform caches and a new engine, as a
    // new processor has them; the engine before it is destroyed first.
    void boot();

    // As the host's preparation reaches the engine: the block figures into the status, then the
    // preparing block entry.
    void prepare (double sampleRate, int blockSize);

    // One audio callback on the marked audio thread: the block figures the host reports, the
    // block's MIDI, the block entry and the render. The output arrives cleared, as an instrument
    // without inputs receives it.
    void runBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi = {});

    // A block of `samples` rendered into a new buffer.
    juce::AudioBuffer<float> runBlock (int channels, int samples);

    // The engine's private parts (see EngineParts).
    EngineParts parts() { return EngineParts (*engine); }

    // A session whose saved states (a project file, the host's) name the folders the test lists.
    struct Session : SessionModel
    {
        juce::StringArray savedStemCacheFolders;
        juce::StringArray getSavedStemCacheFolders() const override { return savedStemCacheFolders; }
    };

    Session session;
    SessionStatus status;
    TrackPeakCaches peakCaches;
    std::unique_ptr<RealtimeManager> engine;   // declared last: destroyed before what it reaches
};

// An engine test on a rig, unprepared until the test prepares it.
class EngineRigTest : public EngineTestBase
{
protected:
    RealtimeManager& engine() override { return *rig.engine; }

    EngineRig rig;
    EngineRig::Session& session = rig.session;
    SessionStatus& status = rig.status;
};
