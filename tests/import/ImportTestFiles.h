#pragma once

#include "audio/AudioFileDecoder.h"
#include "support/JucePrinters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

// Test files made at test time: a temporary folder, WAV writing and the system's encoders.
namespace ImportTestFiles
{
// A fresh folder under the system's temporary folder, deleted with the object.
class TemporaryFolder
{
public:
    // A name of its own: tests run side by side in separate processes, and two that checked the same
    // free name at once would share the folder and delete it under each other.
    TemporaryFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("tavik-import-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// The program's full path when it is on PATH, else an empty File.
inline juce::File findExecutable (const juce::String& name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", ""), ":", ""))
    {
        const auto candidate = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (name) : juce::File();

        if (candidate.existsAsFile())
            return candidate;
    }

    return {};
}

// Runs a program to completion (at most 60 s); true when it exited with 0.
inline bool runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16)
{
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                         bits, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Channel c holds a sine of 220 * (c + 1) Hz at amplitude 0.5.
inline juce::AudioBuffer<float> makeTones (int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / sampleRate));

    return audio;
}

// Everything a decoder produces, in one buffer of its channels.
inline juce::AudioBuffer<float> decodeAll (AudioFileDecoder& decoder)
{
    const auto channels = decoder.getFormat().channels;
    juce::AudioBuffer<float> all (channels, 0), chunk (channels, 4096);
    int frames = 0;

    while (const auto got = decoder.decode (chunk.getArrayOfWritePointers(), chunk.getNumSamples()))
    {
        all.setSize (channels, frames + got, true, false, false);

        for (int c = 0; c < channels; ++c)
            all.copyFrom (c, frames, chunk, c, 0, got);

        frames += got;
    }

    return all;
}

// The share of a signal's energy that lies at one frequency (Goertzel power over total energy,
// both over the given range); close to 1 for a pure tone.
inline double toneShare (const float* samples, int count, double frequency, double sampleRate)
{
    double sumCos = 0.0, sumSin = 0.0, energy = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        sumCos += samples[i] * std::cos (phase);
        sumSin += samples[i] * std::sin (phase);
        energy += (double) samples[i] * samples[i];
    }

    if (energy <= 0.0)
        return 0.0;

    return 2.0 * (sumCos * sumCos + sumSin * sumSin) / count / energy;
}
}
