/*
 * Tests the rack's frame without its real effects: which units run and in what order, how dry and
 * wet are mixed over a ramp, when idle units are cleared, and how long buffers are cut into
 * blocks. Probe units with known output take the place of the effects, so expected samples can be
 * worked out by hand. Settings are edited in the rig's copy and reach the rack on setParameters.
 * The order of calls matters: enabling after prepare starts a ramp from 0, while prepare settles a
 * mix that is already set.
 */
#include "effects/EffectsRackProcessor.h"
#include "ProbeEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The same arguments give the same samples, so two racks can be fed equal input by reusing a seed.
juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, dist (engine));
    return buffer;
}

juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);
    return buffer;
}

// A rack with probe units plugged in for some types.
struct RackRig
{
    EffectsRackProcessor rack;
    Model::EffectsRack settings;
    std::vector<int> log;

    // The frame alone: every type's real unit is taken out, so each test plugs in only the probes
    // it observes.
    RackRig()
    {
        // Room for 65536 entries, so that the probes can log from inside process without the
        // vector reallocating.
        log.reserve (1 << 16);

        for (int type = 0; type < Model::numEffectTypes; ++type)
            rack.setEffectUnit (type, nullptr);
    }

    // The rack owns the probe; the reference is taken before the move and stays good until the
    // unit for that type is replaced or the rig goes away.
    ProbeEffect& plug (int type, ProbeEffect::Output output = ProbeEffect::Output::constant, float value = 1.0f)
    {
        auto probe = std::make_unique<ProbeEffect> (type, &log, output, value);
        auto& ref = *probe;
        rack.setEffectUnit (type, std::move (probe));
        return ref;
    }

    // Sends the whole settings, not the one flag, so other fields have to be changed before this
    // call to reach the rack with it.
    void enable (int type, bool on = true)
    {
        *settings.getEnabledFlag (type) = on;
        rack.setParameters (settings);
    }

    // Runs the buffer through the rack in blocks of the given size.
    void run (juce::AudioBuffer<float>& buffer, int blockLength)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockLength)
        {
            // The view refers to the buffer's own samples, so the rack's output lands in place.
            // The last one is shorter when the length does not divide: 1000 in blocks of 256 ends
            // with 232.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (blockLength, buffer.getNumSamples() - start));
            rack.process (view);
        }
    }
};
}

TEST (EffectsRackProcessorTest, BeforePrepareTheBufferIsUntouched)
{
    RackRig rig;
    auto& probe = rig.plug (Model::effectFilter);
    rig.enable (Model::effectFilter);

    auto buffer = noise (2, 512, 1);
    // A deep copy, needed because process works in place.
    const juce::AudioBuffer<float> before (buffer);
    rig.rack.process (buffer);

    EXPECT_EQ (rig.rack.getPreparedBlockSize(), 0);
    EXPECT_TRUE (probe.blockSizes.empty());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), before.getSample (c, i));
}

TEST (EffectsRackProcessorTest, PrepareSizesTheRackAndItsUnits)
{
    struct Row
    {
        const char* name;
        double rate;
        int block, channels, expectedChannels, rampSteps;
    };

    // Ramp steps are one below 0.03 times the rate: 44100 gives 1323 and the table has 1322, 48000
    // gives 1440 and the table has 1439.
    const Row rows[] = {
        { "44.1 kHz stereo", 44100.0, 512, 2, 2, 1322 },
        { "48 kHz", 48000.0, 256, 2, 2, 1439 },
        { "88.2 kHz", 88200.0, 256, 2, 2, 2645 },
        { "96 kHz", 96000.0, 256, 2, 2, 2879 },
        { "no channels prepares one", 44100.0, 128, 0, 1, 1322 },
    };

    for (const auto& row : rows)
    {
        RackRig rig;
        auto& probe = rig.plug (Model::effectChorus);
        rig.rack.prepare (row.rate, row.block, row.channels);

        EXPECT_EQ (rig.rack.getNumChannels(), row.expectedChannels) << row.name;
        EXPECT_EQ (rig.rack.getDryBuffer().getNumChannels(), row.expectedChannels) << row.name;
        EXPECT_EQ (rig.rack.getDryBuffer().getNumSamples(), row.block) << row.name;
        EXPECT_EQ (rig.rack.getTailDucker().getPreparedBlockSize(), row.block) << row.name;
        EXPECT_EQ (probe.preparedSpec.rampSteps, row.rampSteps) << row.name;
        EXPECT_EQ (probe.preparedSpec.numChannels, row.expectedChannels) << row.name;
        EXPECT_EQ (rig.rack.paramChangeCountdown, 0) << row.name;
    }
}

TEST (EffectsRackProcessorTest, MixRampsTakeThirtyMilliseconds)
{
    struct Row
    {
        double rate;
        int steps;
    };

    for (const auto& row : { Row { 44100.0, 1322 }, Row { 48000.0, 1439 } })
    {
        RackRig rig;
        auto& probe = rig.plug (Model::effectFilter); // writes 1.0: the output is the mix itself
        rig.rack.prepare (row.rate, 512, 2);
        // Enabled after prepare so that the mix climbs from 0. With an input of 0 and a probe of
        // 1, the first sample is 1/1322 at 44.1 kHz and sample 1321 is the first to reach exactly
        // 1.
        rig.enable (Model::effectFilter);

        auto buffer = constant (2, 4096, 0.0f);
        rig.run (buffer, 512);

        const auto* y = buffer.getReadPointer (1);
        EXPECT_NEAR (y[0], 1.0f / (float) row.steps, 1.0e-6f) << row.rate;
        EXPECT_LT (y[row.steps - 2], 1.0f) << row.rate;
        EXPECT_EQ (y[row.steps - 1], 1.0f) << row.rate;
        EXPECT_FALSE (rig.rack.getMixSmoother (Model::effectFilter).isSmoothing()) << row.rate;

        // Settled fully wet: no dry copy any more, so the probe keeps seeing the last one taken.
        const float staleDry = probe.lastDrySeen;
        auto more = constant (2, 512, 0.25f);
        rig.rack.process (more);
        EXPECT_EQ (probe.lastDrySeen, staleDry) << row.rate;
        EXPECT_EQ (more.getSample (0, 0), 1.0f) << row.rate;
    }
}

TEST (EffectsRackProcessorTest, AnEffectFadedOutIsClearedOnceWhenIdle)
{
    RackRig rig;
    auto& probe = rig.plug (Model::effectFilter, ProbeEffect::Output::lowPass);
    rig.rack.prepare (44100.0, 256, 2);
    rig.enable (Model::effectFilter);

    auto buffer = constant (2, 4096, 0.5f);
    rig.run (buffer, 256);
    ASSERT_GT (probe.state[0], 0.4f);

    rig.enable (Model::effectFilter, false);
    auto fadeOut = constant (2, 1322, 0.5f); // exactly the ramp: the probe still runs in every block
    rig.run (fadeOut, 256);
    EXPECT_EQ (probe.clearCalls, 0);
    // The ramp ends inside the last block of 42 samples (5 * 256 + 42 = 1322), where the probe
    // still ran, so the clear has to wait for the next block.
    EXPECT_TRUE (rig.rack.wasEffectActive (Model::effectFilter));
    EXPECT_FALSE (rig.rack.getMixSmoother (Model::effectFilter).isSmoothing());
    EXPECT_EQ (fadeOut.getSample (0, 1321), 0.5f); // dry again at the end of the ramp

    const auto processed = probe.blockSizes.size();
    auto idle = constant (2, 1024, 0.5f);
    rig.run (idle, 256);
    // Four idle blocks went by, yet the unit is cleared just once; the idle call, in contrast,
    // comes with each of them.
    EXPECT_EQ (probe.clearCalls, 1);
    EXPECT_EQ (probe.state[0], 0.0f);
    EXPECT_FALSE (rig.rack.wasEffectActive (Model::effectFilter));
    EXPECT_EQ (probe.blockSizes.size(), processed);
    EXPECT_EQ (probe.idleCalls, 4);
}

TEST (EffectsRackProcessorTest, OneLongBufferEqualsSeparateCallsOfThePreparedSize)
{
    RackRig whole, split;
    for (auto* rig : { &whole, &split })
    {
        rig->plug (Model::effectFilter, ProbeEffect::Output::lowPass);
        rig->plug (Model::effectDistortion, ProbeEffect::Output::lowPass);
        rig->rack.prepare (44100.0, 256, 2);
        rig->settings.DistortionMix = 0.4f;
        rig->settings.tail.TailMode = 0;
        rig->enable (Model::effectDistortion);
        rig->enable (Model::effectFilter);
        rig->rack.tailSourceActive = true;
    }

    auto a = noise (2, 1000, 3);
    auto b = noise (2, 1000, 3);
    // One call of 1000 samples has to cut itself into the same blocks that run makes, 256, 256,
    // 256 and 232, with ramps, unit state and countdown carrying on across the cuts.
    whole.rack.process (a);
    split.run (b, 256);

    auto* probe = static_cast<ProbeEffect*> (whole.rack.getEffectUnit (Model::effectFilter));
    EXPECT_EQ (probe->blockSizes, (std::vector<int> { 256, 256, 256, 232 }));
    EXPECT_EQ (whole.rack.paramChangeCountdown, split.rack.paramChangeCountdown);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (EffectsRackProcessorTest, ChannelsBeyondThePreparedCountAreUntouched)
{
    RackRig rig;
    rig.plug (Model::effectFilter);
    rig.rack.prepare (44100.0, 512, 2);
    rig.enable (Model::effectFilter);

    auto buffer = noise (3, 2000, 4);
    const juce::AudioBuffer<float> before (buffer);
    rig.rack.process (buffer);

    // The ramp is over by sample 1322, so the probe's 1.0 stands here against noise within 0.5.
    // This shows that the rack ran before the third channel is compared.
    EXPECT_NE (buffer.getSample (0, 1999), before.getSample (0, 1999));
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (buffer.getSample (2, i), before.getSample (2, i));
}

TEST (EffectsRackProcessorTest, WhichEffectsRunAndCountAsActive)
{
    struct Row
    {
        const char* name;
        int type;
        bool enabled, shown;
        float distortionMix;
        bool runs, active;
    };

    // Hiding a unit counts as disabling it, and the rack's copy of the settings shows that. A mix
    // of 0 is different: the unit does not run, yet the rack still counts as having an active
    // effect.
    const Row rows[] = {
        { "enabled and shown", Model::effectFilter, true, true, 0.99f, true, true },
        { "enabled but hidden", Model::effectLoFi, true, false, 0.99f, false, false },
        { "enabled, shown on request", Model::effectLoFi, true, true, 0.99f, true, true },
        { "enabled with mix 0 is idle yet active", Model::effectDistortion, true, true, 0.0f, false, true },
        { "disabled", Model::effectFilter, false, true, 0.99f, false, false },
    };

    for (const auto& row : rows)
    {
        RackRig rig;
        auto& probe = rig.plug (row.type);
        rig.rack.prepare (44100.0, 512, 2);
        rig.settings.ShownKeys[(std::size_t) row.type] = row.shown;
        rig.settings.DistortionMix = row.distortionMix;
        rig.enable (row.type, row.enabled);

        auto buffer = noise (2, 4096, 5);
        rig.run (buffer, 512);
        EXPECT_EQ (! probe.blockSizes.empty(), row.runs) << row.name;
        EXPECT_EQ (rig.rack.hasActiveEffects(), row.active) << row.name;
        EXPECT_EQ (*rig.rack.getSettings().getEnabledFlag (row.type), row.enabled && row.shown) << row.name;
    }
}

TEST (EffectsRackProcessorTest, TheParameterCountdownRunsDownAndStopsAtZero)
{
    RackRig rig;
    rig.rack.prepare (48000.0, 512, 2);
    rig.rack.setParameters (rig.settings);
    // A quarter of a second in samples: 12000 at 48 kHz, 11025 at 44.1 kHz. It falls by the
    // samples processed, 12000 - 1536 = 10464, and the 20000 that follow stop it at 0 rather than
    // below.
    EXPECT_EQ (rig.rack.paramChangeCountdown, 12000);

    auto buffer = noise (2, 1536, 6);
    rig.rack.process (buffer);
    EXPECT_EQ (rig.rack.paramChangeCountdown, 10464);

    auto longer = noise (2, 20000, 6);
    rig.rack.process (longer);
    EXPECT_EQ (rig.rack.paramChangeCountdown, 0);

    rig.rack.prepare (44100.0, 512, 2);
    rig.rack.setParameters (rig.settings);
    EXPECT_EQ (rig.rack.paramChangeCountdown, 11025);
}

TEST (EffectsRackProcessorTest, SlotsRunInOrderAndInvalidSlotsAreSkipped)
{
    RackRig rig;
    for (int type : { Model::effectFilter, Model::effectChorus, Model::effectTremolo, Model::effectAutoPan })
        rig.plug (type);
    rig.rack.prepare (44100.0, 512, 2);

    // 18 and -1 name no type and must be passed over without ending the walk, since chorus and
    // filter come after them. The types in the remaining slots have no probe and leave no trace in
    // the log.
    rig.settings.OrderKeys = { Model::effectTremolo, 18, Model::effectChorus, -1, Model::effectFilter, Model::effectAutoPan,
                               5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 3 };
    for (int type : { Model::effectFilter, Model::effectChorus, Model::effectTremolo, Model::effectAutoPan })
        *rig.settings.getEnabledFlag (type) = true;
    rig.settings.ChorusMix = 1.0f;
    rig.rack.setParameters (rig.settings);

    // One block exactly, so each probe logs itself once; a second block would repeat the order.
    auto buffer = noise (2, 512, 7);
    rig.rack.process (buffer);
    EXPECT_EQ (rig.log, (std::vector<int> { Model::effectTremolo, Model::effectChorus, Model::effectFilter, Model::effectAutoPan }));
}

TEST (EffectsRackProcessorTest, AClearedInputZeroesTheDryCopy)
{
    RackRig rig;
    auto& probe = rig.plug (Model::effectDistortion);
    rig.settings.DistortionMix = 0.5f;
    rig.enable (Model::effectDistortion);
    rig.rack.prepare (44100.0, 512, 2); // settles the mix at 0.5

    auto loud = constant (2, 512, 0.8f);
    rig.rack.process (loud);
    ASSERT_EQ (probe.lastDrySeen, 0.8f);

    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    // Passed straight to process and not through run, because taking the write pointers for a view
    // would drop the cleared flag this test is about.
    rig.rack.process (silent);
    EXPECT_EQ (probe.lastDrySeen, 0.0f);
    EXPECT_FALSE (silent.hasBeenCleared());
    // A dry copy left from the loud block would give 0.5 + 0.5 * 0.8 = 0.9.
    EXPECT_EQ (silent.getSample (1, 511), 0.5f); // half the probe's 1.0, half the zeroed dry

    // With nothing active the flag stays.
    RackRig idle;
    idle.rack.prepare (44100.0, 512, 2);
    silent.clear();
    idle.rack.process (silent);
    EXPECT_TRUE (silent.hasBeenCleared());
}

TEST (EffectsRackProcessorTest, ResetKeepsARampRunning)
{
    RackRig rig;
    auto& probe = rig.plug (Model::effectFilter, ProbeEffect::Output::lowPass);
    rig.rack.prepare (44100.0, 512, 2);
    rig.enable (Model::effectFilter);
    rig.rack.hasReceivedInput = true;
    rig.rack.tailSourceActive = true;

    auto buffer = noise (2, 500, 8);
    rig.rack.process (buffer);
    const float mixBefore = rig.rack.getMixSmoother (Model::effectFilter).getCurrentValue();

    rig.rack.reset();
    EXPECT_EQ (probe.resetCalls, 2); // once in prepare, once now
    EXPECT_FALSE (rig.rack.hasReceivedInput);
    EXPECT_FALSE (rig.rack.tailSourceActive);
    EXPECT_TRUE (rig.rack.getDryBuffer().hasBeenCleared());
    EXPECT_EQ (rig.rack.getMixSmoother (Model::effectFilter).getCurrentValue(), mixBefore);

    auto next = noise (2, 100, 9);
    rig.rack.process (next);
    // 500 samples before the reset and 100 after it make 600 of 1322 steps, about 0.454. A ramp
    // restarted by reset would stand at 100 / 1322, about 0.076.
    EXPECT_NEAR (rig.rack.getMixSmoother (Model::effectFilter).getCurrentValue(), 600.0f / 1322.0f, 1.0e-5f);
}

TEST (EffectsRackProcessorTest, DelayAndReverbCrossfadesCarryTheDuckGains)
{
    struct Row
    {
        const char* name;
        int tailMode;
        float dryLevel, delayMix;
        bool applyToDelay, sourceActive;
        float expected;
    };

    constexpr float g = 1.0f - 0.85f;          // the floor at the default depth
    const float half = 0.5f * g;               // c for a mix of 0.5
    // The probe gives 1.0 and the input is 0.5. With g = 0.15 and a mix of 0.5 the wet share is
    // 0.075 and the dry share 0.925, so the second row is 0.075 + 0.4625 = 0.5375. The third also
    // scales the dry part by 0.15, giving 0.144375. Fully wet gives 0.15 + 0.425 = 0.575.
    const Row rows[] = {
        { "no ducking: plain crossfade", 1, 1.0f, 0.5f, true, false, 0.75f },
        { "TAIL, wet share ducked", 0, 1.0f, 0.5f, true, true, 1.0f * half + 0.5f * (1.0f - half) },
        { "TAIL, dry share ducked as deeply", 0, 0.0f, 0.5f, true, true, 1.0f * half + 0.5f * (1.0f - half) * g },
        { "TAIL, fully wet delay still ducked", 0, 1.0f, 1.0f, true, true, 1.0f * g + 0.5f * (1.0f - g) },
        { "delay not ducked", 0, 1.0f, 0.5f, false, true, 0.75f },
        { "delay not ducked, fully wet", 0, 1.0f, 1.0f, false, true, 1.0f },
    };

    for (const auto& row : rows)
    {
        RackRig rig;
        auto& probe = rig.plug (Model::effectDelay);
        probe.ducking = RackEffect::Ducking::asDelay;
        // A settled, fully wet unit otherwise gets no dry copy, but a ducked delay at mix 1 still
        // lets the dry signal through, as the fourth row needs.
        probe.dryCopy = RackEffect::DryCopy::always;
        rig.rack.prepare (44100.0, 512, 2);
        rig.settings.tail.TailMode = row.tailMode;
        rig.settings.tail.TailDryLevel = row.dryLevel;
        rig.settings.tail.TailApplyToDelay = row.applyToDelay;
        rig.settings.DelayMix = row.delayMix;
        rig.enable (Model::effectDelay);
        rig.rack.tailSourceActive = row.sourceActive;

        // Long enough for the mix ramp of 1322 samples and the duck gains to settle, so that the
        // block after it is steady.
        auto settle = constant (2, 8192, 0.5f);
        rig.run (settle, 512);
        auto buffer = constant (2, 512, 0.5f);
        rig.rack.process (buffer);
        EXPECT_NEAR (buffer.getSample (0, 511), row.expected, 1.0e-6f) << row.name;
    }
}

TEST (EffectsRackProcessorTest, NonFiniteInputDoesNotOutliveAResetOrAnIdleClear)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (bool viaReset : { true, false })
    {
        RackRig rig;
        // The low-pass probes carry state from sample to sample, so a NaN that got in would spoil
        // what follows until the state is cleared.
        rig.plug (Model::effectFilter, ProbeEffect::Output::lowPass);
        auto& delay = rig.plug (Model::effectDelay, ProbeEffect::Output::lowPass);
        delay.ducking = RackEffect::Ducking::asDelay;
        rig.rack.prepare (44100.0, 512, 2);
        rig.settings.DelayMix = 0.5f;
        rig.enable (Model::effectFilter);
        rig.enable (Model::effectDelay);
        rig.rack.tailSourceActive = true; // DUCK mode follows the input level

        auto bad = noise (2, 512, 10);
        bad.setSample (0, 3, nan);
        bad.setSample (1, 7, inf);
        rig.rack.process (bad);

        if (viaReset)
        {
            rig.rack.reset();
        }
        else
        {
            rig.settings.FilterEnabled = false;
            rig.settings.DelayEnabled = false;
            rig.rack.setParameters (rig.settings);
            // The ramp ends in the third block of 512, which leaves five idle blocks for the clear
            // before the units are enabled again.
            auto fade = noise (2, 4096, 11);
            rig.run (fade, 512);
            rig.settings.FilterEnabled = true;
            rig.settings.DelayEnabled = true;
            rig.rack.setParameters (rig.settings);
        }

        // reset() lowers this flag, so it is raised again for both ways to run with the tail
        // source active.
        rig.rack.tailSourceActive = true;
        auto good = noise (2, 4096, 12);
        rig.run (good, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < good.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (good.getSample (c, i))) << (viaReset ? "reset" : "idle clear") << ", sample " << i;
    }
}

TEST (EffectsRackProcessorTest, ATypeWithoutAUnitIsSkippedButItsRampRuns)
{
    RackRig rig; // no units plugged in
    rig.rack.prepare (44100.0, 512, 2);
    rig.enable (Model::effectReverb);
    EXPECT_TRUE (rig.rack.hasActiveEffects());

    auto buffer = noise (2, 4096, 13);
    const juce::AudioBuffer<float> before (buffer);
    rig.run (buffer, 512);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (buffer.getSample (0, i), before.getSample (0, i));
    // The ramp finishes although there is nothing to mix, and after the fade-out below the type no
    // longer counts as active.
    EXPECT_FALSE (rig.rack.getMixSmoother (Model::effectReverb).isSmoothing());

    rig.enable (Model::effectReverb, false);
    auto more = noise (2, 4096, 14);
    rig.run (more, 512);
    EXPECT_FALSE (rig.rack.hasActiveEffects());
}

TEST (EffectsRackProcessorTest, PluggingAUnitIntoAPreparedRackPreparesIt)
{
    RackRig rig;
    rig.rack.prepare (48000.0, 300, 1);
    // The rack is prepared already, so the new unit must receive the current rate, block size and
    // channel count at once; it would otherwise meet process unprepared.
    auto& probe = rig.plug (Model::effectTremolo);

    EXPECT_EQ (probe.prepareCalls, 1);
    EXPECT_EQ (probe.preparedSpec.maximumBlockSize, 300);
    EXPECT_EQ (probe.preparedSpec.sampleRate, 48000.0);
    EXPECT_EQ (rig.rack.getEffectUnit (Model::effectTremolo), &probe);
    // A type outside the range gives null and is not an error.
    EXPECT_EQ (rig.rack.getEffectUnit (18), nullptr);
}
