/*
 * Checks where AttackLocator::chopStart puts a chop inside a given stretch of samples. Small
 * synthetic voices, each a function of seconds since its own start, are summed into a float
 * buffer, and the locator is then run over one stretch of it. Rows with an attack in the stretch
 * accept a narrow window ending at the onset, while rows without one expect the stretch's own
 * start back. The last test covers stretches at or past the signal's end, an empty stretch and a
 * null signal.
 */
#include "audio/AttackLocator.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double locatorRate = 48000.0;
constexpr double fullTurn = juce::MathConstants<double>::twoPi;
constexpr int msec = 48;                       // samples in a millisecond
constexpr int stretchStart = 20000;
constexpr int stretchEnd = stretchStart + 2048;   // one analysis frame
constexpr int onset = stretchStart + 1000;        // where the sound under test begins

// A sound from `at` on: voice(seconds since at), added to signal.
void add (std::vector<float>& signal, int at, const std::function<double (double)>& voice)
{
    // A negative `at` writes from sample 0 with the voice already under way, and an `at` past the
    // end adds nothing. With `at` 21000, sample 21048 is voiced at t = 0.001.
    for (auto n = (size_t) std::max (at, 0); n < signal.size(); ++n)
        signal[n] += (float) voice ((double) ((int) n - at) / locatorRate);
}

std::function<double (double)> noiseBurst (float level, int seed)
{
    // std::function needs a copyable callable, so copies share one generator. The noise depends on
    // the order of calls, and t only sets the decay.
    auto random = std::make_shared<juce::Random> (seed);
    return [random, level] (double t) { return level * (random->nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.03); };
}

// A low decaying tone that starts from zero, as a kick does.
double kick (double t) { return 0.8 * std::sin (fullTurn * 150.0 * t) * std::exp (-t / 0.1); }

// Three notes held for the whole signal.
double chord (double t)
{
    return 0.1 * (std::sin (fullTurn * 220.0 * t) + std::sin (fullTurn * 277.18 * t + 1.0) + std::sin (fullTurn * 329.63 * t + 2.0));
}

// A chord that fades in over 30 ms (a raised cosine), then holds.
double swell (double t)
{
    // The shape is 0.5 at 15 ms and reaches 1 at 30 ms, where the held branch takes over without a
    // step.
    const auto shape = t < 0.03 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / 0.03) : 1.0;
    return 0.3 * shape * (std::sin (fullTurn * 392.0 * t) + std::sin (fullTurn * 493.88 * t) + std::sin (fullTurn * 587.33 * t));
}
}

TEST (AttackLocatorTest, AChopStartsJustAheadOfTheAttackInItsStretch)
{
    struct Row
    {
        const char* name;
        std::function<void (std::vector<float>&)> make;
        // -3 * msec to 0 accepts samples 20856 to 21000: a later start would cut into the attack.
        int earliest, latest;   // the accepted chop start, in samples from the onset
    };

    const Row rows[] = {
        { "a noise hit after silence", [] (auto& s) { add (s, onset, noiseBurst (0.5f, 1)); }, -3 * msec, 0 },
        { "a kick after silence", [] (auto& s) { add (s, onset, kick); }, -3 * msec, 0 },
        { "a hit over a held chord", [] (auto& s) { add (s, 0, chord); add (s, onset, noiseBurst (0.5f, 2)); }, -3 * msec, 0 },
        { "a ghost note quieter than the chord under it",
          [] (auto& s) { add (s, 0, chord); add (s, onset, noiseBurst (0.08f, 3)); }, -3 * msec, 0 },
        { "a hit on the tail of a louder one",
          [] (auto& s) { add (s, onset - 30 * msec, noiseBurst (1.0f, 4)); add (s, onset, noiseBurst (0.5f, 5)); }, -3 * msec, 0 },
        { "a soft attack keeps its first moments", [] (auto& s) { add (s, onset, swell); }, -3 * msec, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<float> signal ((size_t) stretchEnd + 20000, 0.0f);
        row.make (signal);

        // The cast to int keeps the difference from the onset signed, since a start ahead of it is
        // negative.
        const auto start = (int) AttackLocator::chopStart (signal.data(), signal.size(), stretchStart, stretchEnd, locatorRate);
        EXPECT_GE (start - onset, row.earliest);
        EXPECT_LE (start - onset, row.latest);
    }
}

TEST (AttackLocatorTest, AStretchWithoutARiseKeepsItsStart)
{
    struct Row
    {
        const char* name;
        std::function<void (std::vector<float>&)> make;
    };

    // The decaying burst begins at 19800, so its attack lies before the stretch. The late hit
    // begins at 22144, inside the buffer but 96 samples past the stretch's end.
    const Row rows[] = {
        { "silence", [] (auto&) {} },
        { "a sound that only decays", [] (auto& s) { add (s, stretchStart - 200, noiseBurst (0.5f, 6)); } },
        { "a hit just after the stretch's end", [] (auto& s) { add (s, stretchEnd + 2 * msec, noiseBurst (0.5f, 7)); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<float> signal ((size_t) stretchEnd + 20000, 0.0f);
        row.make (signal);

        EXPECT_EQ (AttackLocator::chopStart (signal.data(), signal.size(), stretchStart, stretchEnd, locatorRate), (juce::uint64) stretchStart);
    }
}

TEST (AttackLocatorTest, TheStartStaysInsideItsStretchAndItsSignal)
{
    std::vector<float> signal (4000, 0.0f);
    add (signal, 3990, noiseBurst (0.5f, 8));

    // A stretch cut short by the signal's end, and a hit right at the start of a stretch.
    EXPECT_LT (AttackLocator::chopStart (signal.data(), signal.size(), 3000, 6000, locatorRate), 4000u);
    // The hit falls on the stretch's first sample, so there is no room to start ahead of it.
    EXPECT_EQ (AttackLocator::chopStart (signal.data(), signal.size(), 3990, 4000, locatorRate), 3990u);
    EXPECT_EQ (AttackLocator::chopStart (signal.data(), signal.size(), 500, 500, locatorRate), 500u);
    EXPECT_EQ (AttackLocator::chopStart (nullptr, 0, 10, 20, locatorRate), 10u);
}
