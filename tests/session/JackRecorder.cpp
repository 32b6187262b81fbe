/*
 * Records through a JACK client with two input ports: start() opens it, sizes the buffers,
 * activates it and connects it, after which process() copies each block in. The written count is
 * the only link between the threads, and readers take it through mark(). stop() leaves samples,
 * count and sample rate in place, so levels and the WAV file can still be taken afterwards.
 */
#include "JackRecorder.h"

#include <cmath>

JackRecorder::JackRecorder (double seconds) : maximumSeconds (seconds) {}

JackRecorder::~JackRecorder()
{
    stop();
}

// When a step after opening fails, the client stays open until stop() or the destructor closes it.
juce::String JackRecorder::start (const juce::String& recordedClient)
{
    jack_status_t status {};
    client = jack_client_open ("session recorder", JackNoStartServer, &status);

    if (client == nullptr)
        return "no JACK server answers (status " + juce::String ((int) status) + ")";

    sampleRate = (double) jack_get_sample_rate (client);

    // The size depends on the server's rate, known only once the client is open: 2 seconds at
    // 48000 Hz give 96000 samples per channel. It must be done before activation, as process()
    // writes into this memory.
    for (auto& channel : channels)
        channel.assign ((size_t) (maximumSeconds * sampleRate), 0.0f);

    inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    if (inputs[0] == nullptr || inputs[1] == nullptr)
        return "the recorder's ports could not be registered";

    jack_set_process_callback (client, process, this);

    if (jack_activate (client) != 0)
        return "the recorder could not be activated";

    // JACK connects only ports of active clients, so this comes after jack_activate.
    return connectTo (recordedClient);
}

juce::String JackRecorder::connectTo (const juce::String& recordedClient)
{
    // The caret and the colon keep out clients whose names merely contain or begin with this one.
    const auto pattern = "^" + recordedClient + ":";
    const char** ports = jack_get_ports (client, pattern.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);

    // The list ends with a null entry, so ports[1] may be read only once ports[0] is known to
    // exist.
    if (ports == nullptr || ports[0] == nullptr || ports[1] == nullptr)
    {
        jack_free (ports);
        return "\"" + recordedClient + "\" has fewer than two audio outputs";
    }

    juce::String error;

    for (int c = 0; c < 2 && error.isEmpty(); ++c)
        if (jack_connect (client, ports[c], jack_port_name (inputs[c])) != 0)
            error = juce::String ("could not connect ") + ports[c];

    // The error text has its own copy of the port name, so the list can go now.
    jack_free (ports);
    return error;
}

void JackRecorder::stop()
{
    if (client == nullptr)
        return;

    jack_deactivate (client);
    jack_client_close (client);
    client = nullptr;
}

int JackRecorder::process (jack_nframes_t frames, void* self)
{
    auto& recorder = *static_cast<JackRecorder*> (self);
    const auto at = recorder.written.load (std::memory_order_relaxed);
    const auto capacity = (juce::int64) recorder.channels[0].size();
    // With room for 96000 and 95900 written, a block of 256 stores 100 frames and drops 156; once
    // full, it stores none.
    const auto fits = (jack_nframes_t) juce::jlimit ((juce::int64) 0, (juce::int64) frames, capacity - at);

    for (int c = 0; c < 2; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (recorder.inputs[c], frames));
        std::copy (in, in + fits, recorder.channels[c].data() + at);
    }

    recorder.dropped.fetch_add (frames - fits, std::memory_order_relaxed);
    // Stored after the copy with release order, so a reader that sees the new count also sees its
    // samples.
    recorder.written.store (at + fits, std::memory_order_release);
    return 0;
}

JackRecorder::Level JackRecorder::levelSince (juce::int64 from) const
{
    const auto to = mark();
    Level level;
    double sum = 0.0;

    for (auto i = juce::jmax ((juce::int64) 0, from); i < to; ++i)
    {
        for (const auto& channel : channels)
        {
            const auto s = channel[(size_t) i];
            level.peak = juce::jmax (level.peak, std::abs (s));
            sum += (double) s * s;
        }
    }

    // Two samples per frame: a single frame of 1 and 0 gives the root of 1/2, about 0.707. The
    // minimum of 1 makes an empty range yield 0 instead of dividing by zero.
    const auto count = juce::jmax ((juce::int64) 1, 2 * (to - from));
    level.rms = (float) std::sqrt (sum / (double) count);
    return level;
}

bool JackRecorder::writeWav (const juce::File& file) const
{
    const auto frames = (int) mark();
    const float* data[] = { channels[0].data(), channels[1].data() };
    // The buffer refers to the recorded samples without copying them; the cast only satisfies its
    // constructor, as the writer just reads.
    juce::AudioBuffer<float> audio (const_cast<float**> (data), 2, frames);

    // JUCE's file stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);

    if (writer == nullptr)
        return false;

    // The writer owns the stream only once it has been created; until then the unique_ptr must
    // keep it, so that a failure still frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, frames);
}
