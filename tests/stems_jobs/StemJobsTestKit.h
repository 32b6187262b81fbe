#pragma once

#include "stems/StemTurnSource.h"

#include "shared/stems/StemSeparationBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// A private folder for one test, removed with everything in it afterwards.
class PrivateTestFolder
{
public:
    PrivateTestFolder();
    ~PrivateTestFolder();

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

// A buffer of `channels` channels whose sample i of channel c is value (c, i).
juce::AudioBuffer<float> makeStemBuffer (int channels, int frames, const std::function<float (int, int)>& value);

// A sine of the given frequency and amplitude on every channel.
juce::AudioBuffer<float> makeSine (int channels, int frames, double rate, double frequency, float amplitude);

// The identity the plug-in's backend reports, with fixed digests.
StemSeparation::StemProcessingIdentity makeTestIdentity (const juce::String& digest1 = "0123456789abcdef0123456789abcdef01234567");

// A backend that separates by rule: each stem is the source's channels times the stem's own gain
// (vocals 0.1, drums 0.2, bass 0.3, other 0.4) at 44.1 kHz. It can fail, report progress, wait
// for another separation's turn first, wait for a cancellation, or break its promise of stems.
class FakeStemBackend final : public StemSeparation::StemSeparationBackend, public StemTurnSource
{
public:
    struct Script
    {
        bool fail = false;
        bool noStems = false;                     // succeeds, but hands out no stems
        std::vector<int> progress { 10, 50, 99, 100 };
        std::function<void()> duringSeparation;   // runs before the cancellation is asked
        bool queued = false;                      // waits for another separation's turn first
        int separations = 0;                      // counted across backends of one script
    };

    explicit FakeStemBackend (Script& s) : script (s) {}

    bool isAvailable (juce::String&) const override { return true; }
    StemSeparation::StemProcessingIdentity getIdentity() const override { return makeTestIdentity(); }

    bool separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                   StemSeparation::StemSeparationResult& result, const ProgressCallback& progress,
                   const CancelCallback& cancelled) override;

    bool separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                  StemSeparation::StemSeparationResult& result, const ProgressCallback& progress,
                                  const CancelCallback& cancelled) override;

    void setTurnHandler (std::function<void (bool)> handler) override { turnHandler = std::move (handler); }

private:
    Script& script;
    std::function<void (bool)> turnHandler;
};
