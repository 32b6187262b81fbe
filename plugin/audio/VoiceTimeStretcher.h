#pragma once

#include "audio/PhaseVocoderStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class PrimedStretchState;

// The realtime stretcher of the playback engine: one per track and one per polyphonic voice.
//
// The engine sets its pitch and time ratio when a voice starts and whenever they change, and feeds
// it floor (output / timeRatio + inputFraction) input samples per block. It can run in split-
// computation mode, be primed from the audio before a playhead (seek), warmed up so that its first
// block does not pay for the first hop, and saved to or restored from primed states.
//
// Thread: the audio thread while it plays (spare ones are primed on the message thread). prepare
// and the constructor allocate; everything else is realtime-safe for up to 16 channels.
class VoiceTimeStretcher : public PhaseVocoderStretcher
{
public:
    static constexpr int maxChannels = 16;

    explicit VoiceTimeStretcher (int seed);

    // Reconfigures and clears when the channel count or the rate changed. Allocates for a new rate
    // or more than two channels; a change between one and two channels only switches the count.
    void prepare (int channels, float sampleRate);

    // Transposition changes only when the semitones changed; timeRatio is output per input.
    void setPitchSemitones (float semitones, float timeRatio) noexcept;

    // Input samples between an input position and the output sample that plays it, when the
    // next output sample is outputSamplesAhead samples ahead of that position's output.
    int latencyInInputSamples (int outputSamplesAhead) const noexcept;

    // Back to the start state: clears rings, band states, predictions, band map, pending steps and
    // any pending state load, so that nothing fed before (a NaN, an overflow) outlives it.
    // Configuration, transposition, time ratio, split mode and generator stay.
    void reset() noexcept;

    void setSplitComputation (bool on) noexcept;

    // Computes the first hop ahead of time, without moving the output position.
    void warmUp() noexcept;

    // As warmUp, but in split computation only captures the first hop and leaves its steps to be
    // spread like any hop's (its output is due one interval on). A hop that draws from the
    // generator (a time factor beyond 2) still runs at once, on the generator set for the warm-up.
    void warmUpSpread() noexcept;
    // As warmUpSpread, but a hop that draws from the generator is left with its steps pending as
    // well, for the caller to run (runNextStep, already counted as forced steps) before anything
    // else runs, on the generator set for the warm-up; true when it left such a hop. A cold start's
    // warm-up runs them as pieces of its own.
    bool warmUpSpreadLeavingDrawnSteps() noexcept;

    // Primes the input history with the audio before the playhead (the last window + interval
    // of it; a missing channel takes channel 0; NaNs and infinities become 0).
    void seek (const juce::AudioBuffer<float>& preroll) noexcept;

    // One realtime block: all of in is consumed, all of out is written. in has the prepared
    // channel count, out at least as many.
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) noexcept;

    // Copies the stretcher into the state's reserved storage, with the first hop a spread warm-up
    // left pending while none of its steps ran; false (nothing copied) when the storage is too
    // small, another split hop is under way or a state load is pending.
    bool savePrimedState (PrimedStretchState& state) const noexcept;

    // As savePrimedState, without copying the buffers at once where it can: in split computation,
    // when the state's storage can stand in for every buffer of the stretcher, the two exchange
    // their storage and the stretcher then reads its buffers back from the state over the next
    // process calls, as after restorePrimedState (the state stays unchanged until
    // getPendingState() is null). Otherwise it copies as savePrimedState does.
    bool handOverPrimedState (PrimedStretchState& state) noexcept;

    // Whole copy, or for a split-mode state the scalars now and the buffers over the next process
    // calls; false when the state does not match this configuration.
    bool restorePrimedState (const PrimedStretchState& state) noexcept;

    // Fields the engine reads and sets directly (see the class comment for the thread).
    int channels = 2;
    float semitones = 0.0f;
    float sampleRate = 44100.0f;
    float timeRatio = 1.0f;
    float tonalityHz = 8000.0f;
    int requestedOutput = 0;        // output count of the request being prepared (engine's slot)
    double inputFraction = 0.0;     // fractional input sample carried between calls, 0 .. 1
    bool splitComputation = false;
    bool producedOutput = false;    // set by every process call: the engine's ran-this-block mark, cleared once per block

private:
    void applyTransposition() noexcept;
    bool warmUpHop (bool spreadSteps, bool leaveDrawnSteps) noexcept;
    // savePrimedState's checks, and its positions, counters and hop setup without the buffers.
    bool canSavePrimedState (const PrimedStretchState& state) const noexcept;
    void saveCounters (PrimedStretchState& state) const noexcept;
    // Whether each of the state's buffers has room for the stretcher's whole storage.
    bool stateCanTakeStorage (const PrimedStretchState& state) const noexcept;

    std::vector<const float*> channelPointers;   // capacity maxChannels, rebuilt by seek
    std::array<const float*, maxChannels> inputPointers {};
    std::array<float*, maxChannels> outputPointers {};
};
