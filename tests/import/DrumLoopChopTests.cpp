#include "ImportSessionTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double fileRate = 44100.0;
constexpr double sessionRate = 48000.0;
constexpr double bpm = 120.0;
constexpr int bars = 4;
constexpr int hitsPerBar = 8;                 // eighth notes
constexpr double hitSpacingSeconds = 60.0 / bpm / 2.0;
constexpr int numHits = bars * hitsPerBar;
constexpr double loopSeconds = numHits * hitSpacingSeconds;

// A 4-bar loop at 120 BPM: a hat on every eighth note, a kick on beats 1 and 3, a snare on 2 and 4.
juce::AudioBuffer<float> makeDrumLoop()
{
    const auto length = (int) std::lround (loopSeconds * fileRate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    juce::Random random (20261216);

    auto add = [&] (int start, double seconds, const std::function<float (double t)>& voice)
    {
        const auto count = juce::jmin (length - start, (int) (seconds * fileRate));

        for (int i = 0; i < count; ++i)
        {
            const auto value = voice ((double) i / fileRate);

            for (int c = 0; c < 2; ++c)
                audio.addSample (c, start + i, value);
        }
    };

    for (int k = 0; k < numHits; ++k)
    {
        const auto start = (int) std::lround (k * hitSpacingSeconds * fileRate);
        float previous = 0.0f;

        add (start, 0.04, [&] (double t)
        {
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            const auto bright = noise - previous;
            previous = noise;
            return 0.15f * bright * (float) std::exp (-t / 0.01);
        });

        if (k % 4 == 0)
        {
            add (start, 0.3, [] (double t)
            {
                const auto phase = juce::MathConstants<double>::twoPi * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
                return (float) (0.8 * std::sin (phase) * std::exp (-t / 0.08));
            });
        }
        else if (k % 4 == 2)
        {
            add (start, 0.15, [&] (double t)
            {
                const auto tone = std::sin (juce::MathConstants<double>::twoPi * 190.0 * t);
                const auto noise = random.nextFloat() * 2.0f - 1.0f;
                return (float) ((0.3 * tone + 0.4 * noise) * std::exp (-t / 0.04));
            });
        }
    }

    return audio;
}

// Session samples of the true hits.
std::vector<double> hitSamples()
{
    std::vector<double> hits;

    for (int k = 0; k < numHits; ++k)
        hits.push_back (k * hitSpacingSeconds * sessionRate);

    return hits;
}

bool liesWithinOneAnalysisFrameBeforeOrFiveMsAfterAHit (double sample)
{
    for (const auto hit : hitSamples())
        if (sample >= hit - TavikChopAnalysis::frameSize && sample <= hit + 0.005 * sessionRate)
            return true;

    return false;
}

// Samples from a chop's start to the hit it was placed for (0 when it starts just after the hit).
double distanceToItsHit (double start)
{
    for (const auto hit : hitSamples())
        if (start >= hit - TavikChopAnalysis::frameSize && start <= hit + 0.005 * sessionRate)
            return juce::jmax (0.0, hit - start);

    return -1.0;
}

// Where the output's sound sets in: the start of the first 256-sample window whose level reaches
// half the loudest window's.
int onsetOf (const std::vector<float>& output)
{
    constexpr int window = 256;
    std::vector<double> levels;

    for (size_t start = 0; start + window <= output.size(); start += window)
    {
        double energy = 0.0;

        for (size_t i = start; i < start + window; ++i)
            energy += (double) output[i] * output[i];

        levels.push_back (std::sqrt (energy / window));
    }

    const auto loudest = *std::max_element (levels.begin(), levels.end());

    for (size_t w = 0; w < levels.size(); ++w)
        if (loudest > 0.0 && levels[w] >= 0.5 * loudest)
            return (int) w * window;

    return -1;
}

// The track voice plays through the time stretcher, which places a transient only to within one
// hop of its analysis (0.03 s).
constexpr double stretcherHopSamples = 0.03 * sessionRate;

class DrumLoopChopTest : public ImportSessionTest
{
protected:
    // Plays MIDI key `key` from silence and returns the left output of the next `samples` samples.
    std::vector<float> play (int key, int samples)
    {
        for (int i = 0; i < 40; ++i)
            runBlock();

        std::vector<float> output;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), 0);

        while ((int) output.size() < samples)
        {
            block.clear();
            runBlock();
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        runBlock();
        output.resize ((size_t) samples);
        return output;
    }
};
}

TEST_F (DrumLoopChopTest, AnImportedLoopIsChoppedOnItsHitsAndMidiPlaysThem)
{
    const auto file = folder.file ("loop.wav");
    ASSERT_TRUE (ImportTestFiles::writeWav (file, makeDrumLoop(), fileRate, 24));

    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 0, false));
    ASSERT_TRUE (runUntil ([&]
    {
        return engine().tracks[0].audioGeneration.load() > 0 && ! processor->jobs.importRunning.load()
            && processor->tracks[0].chopPoints.get().analysisValid && ! processor->jobs.chopAnalysisRunning.load();
    }));

    const auto length = (double) engine().tracks[0].recordedBuffer.getNumSamples();
    ASSERT_EQ (length, loopSeconds * sessionRate);

    const auto& points = processor->tracks[0].chopPoints.get();
    const auto chopCount = processor->tracks[0].chopCount.chopCount.load();
    ASSERT_GE (points.numRealTransients, chopCount);

    std::vector<double> chopStarts;

    for (const auto& point : points.transientRanking)
    {
        if (point.priority > chopCount)
            continue;

        const auto sample = point.positionPercent / 100.0 * length;
        EXPECT_TRUE (liesWithinOneAnalysisFrameBeforeOrFiveMsAfterAHit (sample))
            << "priority " << point.priority << " at sample " << sample;
        chopStarts.push_back (sample);
    }

    ASSERT_EQ ((int) chopStarts.size(), chopCount);

    // Keys from 60 play the chops in position order; a first region before the first point comes first.
    const auto firstKey = points.points[0].positionPercent > 0.01 ? 61 : 60;
    std::sort (chopStarts.begin(), chopStarts.end());

    for (size_t n = 0; n < chopStarts.size(); ++n)
    {
        const auto output = play (firstKey + (int) n, 4096);
        const auto expected = distanceToItsHit (chopStarts[n]);
        const auto onset = onsetOf (output);
        EXPECT_NEAR (onset, expected, stretcherHopSamples) << "chop " << n;
    }
}
