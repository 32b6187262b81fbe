#pragma once

#include "processor/PluginProcessor.h"
#include "support/ScopedTestEnvironment.h"

#include <climits>
#include <functional>
#include <memory>
#include <vector>

// A processor driven the way a strict host drives it: a session whose first track holds a known
// signal cut into saved chops, a score of MIDI events at absolute sample times, and blocks of
// whatever sizes the test chooses. The test thread plays both the host's message thread and its
// audio thread unless a test starts threads of its own.
class ConformanceSession
{
public:
    struct Note
    {
        int64_t time;   // absolute sample of the event
        int key;
        bool on;
    };

    using Score = std::vector<Note>;

    // The next block's length, asked once per block (may return 0).
    using BlockSizes = std::function<int()>;

    static constexpr int numChops = 4;

    ConformanceSession();

    // As a host prepares: the rate and largest block first, then the preparation itself.
    void prepare (double rate, int blockSize);

    // The signal of track 0 at sample i of a track recorded at `rate`: a 440 Hz tone under a slow
    // second partial, loud enough that the rack's dynamics work on it.
    static float sourceSample (int channel, int i, double rate);

    // Fills track 0 with `seconds` of sourceSample recorded at `trackRate`, cut into numChops
    // equal saved chops played by keys 60 to 63. Call after the first prepare. The engine takes the chops at its next block: a note inside the
    // first block after this finds no chop to play yet.
    void loadTrack (double trackRate, double seconds = 2.0);

    // Every effect type shown and enabled on track 0, at its defaults.
    void enableFullRack();

    // Plays track 0 polyphonically (each note its own voice) instead of through the track voice.
    void setPolyphonic (bool poly);

    // Renders the next `length` samples of the score (times count from the session's first
    // rendered sample) in blocks of the sizes given, and returns them. A block that would run past
    // `length` is shortened.
    juce::AudioBuffer<float> render (const Score& score, int length, const BlockSizes& sizes);

    // The events of the score inside [start, start + length), at their block offsets.
    static juce::MidiBuffer eventsOf (const Score& score, int64_t start, int length);

    // Root mean square of samples [first, last) of one channel.
    static double rms (const juce::AudioBuffer<float>& audio, int channel = 0, int first = 0, int last = INT_MAX);

    // The largest difference between two renders, sample by sample over every channel; infinite
    // when their shapes differ.
    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

    // True when every sample is finite.
    static bool isFinite (const juce::AudioBuffer<float>& audio);

    // A tone's frequency in channel 0 from its rising zero crossings within [first, last); 0 when
    // fewer than two cross there.
    static double frequency (const juce::AudioBuffer<float>& audio, int first, int last, double rate);

    // Seconds from the first to the last sample of channel 0 above -60 dB.
    static double soundingSeconds (const juce::AudioBuffer<float>& audio, double rate);

    ScopedTemporaryHome home;   // outlives the processor and its jobs
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    int64_t position = 0;       // samples rendered so far
};
