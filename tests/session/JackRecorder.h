#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <jack/jack.h>

#include <atomic>
#include <vector>

// A JACK client of the test's own that records a client's two audio outputs, so that a test hears
// what a listener of the application would. The recording has a fixed capacity, allocated before
// the client starts; what comes after it is counted and dropped.
//
// Threads: JACK's process thread writes the samples and then publishes their count; the test's
// thread reads only what the count covers.
class JackRecorder
{
public:
    struct Level
    {
        float peak = 0.0f;
        float rms = 0.0f;
    };

    explicit JackRecorder (double maximumSeconds);
    ~JackRecorder();

    // Opens the client on the running server (none is started) and connects its inputs to the
    // named client's first two audio outputs; an empty text when it records, else the reason.
    juce::String start (const juce::String& recordedClient);
    void stop();

    // Frames recorded so far: a mark to measure from.
    juce::int64 mark() const noexcept { return written.load (std::memory_order_acquire); }

    // The loudest sample and the RMS of both channels from a mark to what is recorded now.
    Level levelSince (juce::int64 from) const;

    double getSampleRate() const noexcept { return sampleRate; }

    // The whole recording as a 24-bit WAV file.
    bool writeWav (const juce::File& file) const;

private:
    static int process (jack_nframes_t frames, void* self);
    juce::String connectTo (const juce::String& recordedClient);

    const double maximumSeconds;
    double sampleRate = 0.0;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] {};
    std::vector<float> channels[2];
    std::atomic<juce::int64> written { 0 };
    std::atomic<juce::int64> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (JackRecorder)
};
