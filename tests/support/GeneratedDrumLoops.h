#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Drum loops made from a few synthetic voices, with the exact time of every hit: the material on
// which the chop points' placement is checked (tests) and measured (benchmarks). Every loop is
// four bars on a sixteenth-note grid; the same description always gives the same samples.
namespace GeneratedDrumLoops
{
enum class Voice { kick, snare, hat, ghost, swell };

struct Hit
{
    double seconds = 0.0;   // where the sound starts
    Voice voice = Voice::hat;

    // Kicks, snares and hats: the hits a producer chops on and expects exact.
    bool isMainHit() const noexcept { return voice == Voice::kick || voice == Voice::snare || voice == Voice::hat; }
};

struct Description
{
    std::string name;
    double bpm = 120.0;
    bool ghostNotes = false;   // quiet snares on off-beat sixteenths
    bool pad = false;          // a sustained chord under the whole loop
    bool swells = false;       // a soft-attack chord in place of the second hat of every bar
    int seed = 1;
};

struct Loop
{
    Description description;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> audio;   // stereo
    std::vector<Hit> hits;            // ascending by time; sounds that start together are one hit
};

constexpr int bars = 4;
constexpr int stepsPerBar = 16;

inline float noiseSample (juce::Random& random) { return random.nextFloat() * 2.0f - 1.0f; }

inline Loop make (const Description& d, double sampleRate = 44100.0)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const auto stepSeconds = 60.0 / d.bpm / 4.0;
    const auto length = (int) std::lround (bars * stepsPerBar * stepSeconds * sampleRate);

    Loop loop { d, sampleRate, juce::AudioBuffer<float> (2, length), {} };
    loop.audio.clear();
    juce::Random random (d.seed);

    // Adds voice(t) from the given sample for the given time, the same on both channels.
    auto add = [&] (int start, double seconds, const std::function<float (double)>& voice)
    {
        const auto count = juce::jmin (length - start, (int) (seconds * sampleRate));

        for (int i = 0; i < count; ++i)
        {
            const auto value = voice (i / sampleRate);
            loop.audio.addSample (0, start + i, value);
            loop.audio.addSample (1, start + i, value);
        }
    };

    auto kick = [&] (int start, float level)
    {
        add (start, 0.35, [level] (double t)
        {
            const auto phase = twoPi * (48.0 * t + 110.0 * 0.025 * (1.0 - std::exp (-t / 0.025)));
            return (float) (level * 0.8 * std::sin (phase) * std::exp (-t / 0.12));
        });
    };

    auto snare = [&] (int start, float level)
    {
        add (start, 0.25, [&random, level] (double t)
        {
            const auto tone = 0.3 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.05);
            const auto noise = 0.45 * noiseSample (random) * std::exp (-t / 0.06);
            return (float) (level * (tone + noise));
        });
    };

    auto hat = [&] (int start, float level, double decay)
    {
        float previous = 0.0f;
        add (start, 5.0 * decay, [&random, &previous, level, decay] (double t)
        {
            const auto noise = noiseSample (random);
            const auto bright = noise - previous;   // first difference: a hat's hiss
            previous = noise;
            return level * 0.25f * bright * (float) std::exp (-t / decay);
        });
    };

    // A chord that rises over 30 ms (a raised cosine), then decays over about a third of a second.
    auto swell = [&] (int start)
    {
        add (start, 0.4, [] (double t)
        {
            constexpr double rise = 0.03;
            const auto shape = t < rise ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / rise)
                                        : std::exp (-(t - rise) / 0.1);
            const auto chord = std::sin (twoPi * 392.0 * t) + 0.8 * std::sin (twoPi * 494.0 * t) + 0.6 * std::sin (twoPi * 587.0 * t);
            return (float) (0.4 * shape * chord);
        });
    };

    if (d.pad)
    {
        // Three notes with a soft second harmonic and a slow swell of their level.
        add (0, length / sampleRate + 1.0, [] (double t)
        {
            double value = 0.0;

            for (const auto f : { 220.0, 277.18, 329.63 })
                value += std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t + 1.0);

            return (float) (0.05 * (1.0 + 0.15 * std::sin (twoPi * 0.3 * t)) * value);
        });
    }

    for (int step = 0; step < bars * stepsPerBar; ++step)
    {
        const auto start = (int) std::lround (step * stepSeconds * sampleRate);
        const auto inBar = step % stepsPerBar;
        const auto accent = 0.75f + 0.25f * random.nextFloat();
        std::vector<Voice> voices;

        // Kick on 1 and 3, with a push on the last eighth of every second bar; snare on 2 and 4.
        if (inBar == 0 || inBar == 8 || (inBar == 14 && (step / stepsPerBar) % 2 == 1))
        {
            kick (start, accent);
            voices.push_back (Voice::kick);
        }

        if (inBar == 4 || inBar == 12)
        {
            snare (start, accent);
            voices.push_back (Voice::snare);
        }

        const auto swellHere = d.swells && inBar == 6;

        // Hats on the eighths, the last one of a bar open.
        if (inBar % 2 == 0 && ! swellHere)
        {
            hat (start, inBar % 4 == 0 ? accent : 0.6f * accent, inBar == 14 ? 0.08 : 0.015);
            voices.push_back (Voice::hat);
        }

        if (d.ghostNotes && (inBar == 7 || inBar == 9 || inBar == 15))
        {
            snare (start, 0.16f * accent);
            voices.push_back (Voice::ghost);
        }

        if (swellHere)
        {
            swell (start);
            voices.push_back (Voice::swell);
        }

        if (! voices.empty())
            loop.hits.push_back ({ start / sampleRate, *std::min_element (voices.begin(), voices.end()) });
    }

    return loop;
}

// The tempos and textures the placement is held to.
inline std::vector<Description> standardSet()
{
    return {
        { "80bpm", 80.0, true, true, false, 801 },
        { "96bpm", 96.0, false, false, false, 961 },
        { "110bpm", 110.0, true, true, false, 1101 },
        { "124bpm", 124.0, true, false, false, 1241 },
        { "138bpm", 138.0, false, true, false, 1381 },
        { "152bpm", 152.0, true, true, false, 1521 },
        { "170bpm", 170.0, true, true, false, 1701 },
        { "swells-100bpm", 100.0, false, false, true, 1001 },
    };
}
}
