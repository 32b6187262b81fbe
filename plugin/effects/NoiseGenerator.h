#pragma once

#include "NoiseVoice.h"
#include "RackRandom.h"
#include "StateVariableBlockFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The surface noise of a spinning record, added on top of the input: a steady hiss, a coloured
// static bed with a dense stream of tiny crackles, and sparser clicks and pops, some recurring at
// fixed places of each revolution. It is heard only while the track plays: an activity gate on
// the input level opens within 5 ms, holds 120 ms after the input falls silent and closes over
// 250 ms; while it is closed nothing advances, so a voice cut off by the gate resumes later.
//
// One thread (the rack's); prepare allocates, nothing else does: the voice pools have fixed sizes
// and a new event replaces the quietest voice. Every reset restores the seed, the rotation and the
// defect table, so a fresh start plays the same events for the same input.
class NoiseGenerator
{
public:
    static constexpr std::uint64_t seed = 0x343ab2a98e5a;
    static constexpr int numDustVoices = 32, numClickVoices = 16;

    struct Defect
    {
        float position;    // revolutions
        float probability; // of a click each time the stylus passes it
        int clickType;
        float offsetDb;
    };

    struct ClickType
    {
        float durationMinMs, durationMaxMs;
        float levelMeanDb, levelDeviationDb, levelMinDb, levelMaxDb;
        float highPassMinHz, highPassMaxHz;
        float fastDecayRatio;
        bool resonant;
    };

    static constexpr std::array<Defect, 8> initialDefects { {
        { 0.82702869f, 0.47899261f, 1, -2.2086604f },
        { 0.88305044f, 0.72020483f, 2, -4.4900656f },
        { 0.36858222f, 0.45078006f, 1, 0.10946119f },
        { 0.69912761f, 0.69278908f, 1, 0.46721125f },
        { 0.47979420f, 0.55787915f, 1, -2.1277194f },
        { 0.81537145f, 0.72306144f, 1, 1.4997777f },
        { 0.014276877f, 0.50697464f, 2, -3.1405303f },
        { 0.97214359f, 0.73324299f, 2, -3.9597933f },
    } };

    static constexpr std::array<ClickType, 3> clickTable { {
        { 0.02f, 0.6f, -30.0f, 8.0f, -60.0f, -26.0f, 800.0f, 4000.0f, 0.04f, false },
        { 0.15f, 4.0f, -22.0f, 8.0f, -48.0f, -20.0f, 400.0f, 2500.0f, 0.06f, false },
        { 1.0f, 15.0f, -19.0f, 7.0f, -40.0f, -15.0f, 60.0f, 400.0f, 0.1f, true },
    } };

    // Events started since the last reset, by source.
    struct EventCounts
    {
        int crackles = 0, clicks = 0, pops = 0, defects = 0;
    };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // The settings' levels (0 to 1 each; negative counts as 0), mapped to 0 .. 0.25.
    void setLevels (float white, float dust, float staticLevel) noexcept;
    void settleSmoothers() noexcept;

    void reset() noexcept;

    // Adds noise in place to min (prepared, given) channels.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Starts one voice of the click pool.
    void triggerClick (int clickType, float dbOffset) noexcept;

    float getActivityGate() const noexcept { return activityGate; }
    int getHoldLength() const noexcept { return holdLength; }
    const EventCounts& getEventCounts() const noexcept { return eventCounts; }
    const std::array<NoiseVoice, numDustVoices>& getDustVoices() const noexcept { return dustVoices; }
    const std::array<NoiseVoice, numClickVoices>& getClickVoices() const noexcept { return clickVoices; }

private:
    using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Filter = StateVariableBlockFilter;

    // Poisson events: the accumulator counts expected events, the threshold is the next gap.
    struct PoissonStream
    {
        float accumulator = 0.0f, threshold = 0.0f;
    };

    bool isIdle() const noexcept;
    void updateSlowModulation() noexcept;
    void updateGate (float meanSquare) noexcept;
    int advanceStream (PoissonStream& stream, float ratePerSecond) noexcept;

    // Restarts a voice on the burst a^n - b^n with a random sign, scaled so that its peak (at n =
    // peak) has the level in dB.
    void startBurst (NoiseVoice& voice, float level, float a, float b, float peak) noexcept;

    void startCrackle() noexcept;
    void triggerDefects (double oldPhase, double newPhase) noexcept;
    float uniform() noexcept { return random.nextUniform(); }

    template <std::size_t size>
    static NoiseVoice& pickVoice (std::array<NoiseVoice, size>& pool) noexcept;

    RackRandom random { seed };
    RackRandom::GaussianStream hissStream, staticStream, modulationStream, eventStream;
    double sampleRate = 44100.0;
    int numChannels = 2;
    Linear hiss, dust, staticLevel;
    float lastHiss = -1.0f, hissGain = 0.0f, lastStatic = -1.0f, staticGain = 0.0f;
    Filter staticHighPass, staticLowPass;
    std::vector<std::array<float, 3>> pinkStates;
    std::array<NoiseVoice, numDustVoices> dustVoices {};
    std::array<NoiseVoice, numClickVoices> clickVoices {};
    PoissonStream crackleStream, clickStream, popStream;
    float modulationM = 0.0f, modulationN = 0.0f, modulationW = 0.0f;
    float crackleRate = 0.0f, clickRate = 0.0f, popRate = 0.0f;
    float wobbleGain = 1.0f;
    double rotationPhase = 0.0, rotationIncrement = 0.0;
    std::array<Defect, 8> defectTable = initialDefects;
    float activityGate = 0.0f;
    int modulationCountdown = 0, holdCountdown = 0;
    float attackStep = 0.0f, releaseStep = 0.0f;
    int holdLength = 0;
    EventCounts eventCounts;
};
