#pragma once

#include "ExportTestKit.h"

#include "export/ExportWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// What the render and export-thread tests share: reading written files back, levels over windows,
// the lag of a render behind its source, a recorder of progress reports, and running an export thread to its end.
namespace RenderTestKit
{
    inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        if (rate != nullptr)
            *rate = reader->sampleRate;

        return audio;
    }

    // Runs an export thread to its end (no wall-clock limit: the export ends by itself or by its
    // cancel).
    inline ExportWorker::Outcome runToEnd (ExportWorker& thread)
    {
        thread.startThread();

        while (thread.getOutcome() == ExportWorker::Outcome::running)
            juce::Thread::sleep (2);

        thread.stopThread (-1);
        return thread.getOutcome();
    }

    inline float rmsAround (const juce::AudioBuffer<float>& audio, int centre, int halfWidth, int channel = 0)
    {
        const auto start = juce::jlimit (0, audio.getNumSamples() - 1, centre - halfWidth);
        const auto length = juce::jmin (2 * halfWidth, audio.getNumSamples() - start);
        return audio.getRMSLevel (channel, start, length);
    }

    inline float peakOf (const juce::AudioBuffer<float>& audio, int start = 0, int length = -1)
    {
        length = length < 0 ? audio.getNumSamples() - start : length;
        float peak = 0.0f;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, audio.getMagnitude (c, start, length));

        return peak;
    }

    // The lag (in frames, within +-range) at which `audio` best matches `source` from `start`, over
    // `length` frames from `from`: the frame of the source that the audio's frame 0 holds, less start.
    inline int bestLag (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& source, int start, int from, int length, int range)
    {
        int best = 0;
        double bestScore = -1.0e300;

        for (int lag = -range; lag <= range; ++lag)
        {
            double score = 0.0;

            for (int i = from; i < from + length; ++i)
                score += (double) audio.getSample (0, i) * source.getSample (0, start + i + lag);

            if (score > bestScore)
            {
                bestScore = score;
                best = lag;
            }
        }

        return best;
    }

    // Reports as they came, from any one thread at a time.
    struct ProgressLog
    {
        std::vector<int> values;

        std::function<void (int)> recorder() { return [this] (int p) { values.push_back (p); }; }

        bool neverFalls() const
        {
            for (size_t i = 1; i < values.size(); ++i)
                if (values[i] < values[i - 1])
                    return false;

            return true;
        }

        bool contains (int p) const { return std::find (values.begin(), values.end(), p) != values.end(); }
    };
}
