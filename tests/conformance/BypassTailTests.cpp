#include "ConformanceSession.h"

#include <gtest/gtest.h>

#include <cmath>

// The host's bypass, and the tail the plug-in reports against the one it produces.

namespace
{
constexpr double bypassRate = 48000.0;
constexpr int bypassBlock = 512;

// Renders that many samples through the host's bypass call.
juce::AudioBuffer<float> renderBypassed (ConformanceSession& session, const ConformanceSession::Score& events, int samples)
{
    juce::AudioBuffer<float> output (2, samples);
    juce::AudioBuffer<float> audio (2, bypassBlock);

    for (int done = 0; done < samples; done += bypassBlock)
    {
        audio.clear();
        audio.setSample (0, 3, 0.25f);   // whatever the host left in the buffer
        auto midi = ConformanceSession::eventsOf (events, session.position, bypassBlock);
        session.processor->processBlockBypassed (audio, midi);
        session.position += bypassBlock;

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, done, audio, c, 0, juce::jmin (bypassBlock, samples - done));
    }

    return output;
}
}

// Bypassed, the plug-in is silent; a key released during the bypass is released, so the gated
// chop it held does not sound again when the bypass ends.
TEST (BypassConformance, SilentWhileBypassedAndNoKeyIsLeftHeld)
{
    ConformanceSession session;
    session.prepare (bypassRate, bypassBlock);
    session.loadTrack (bypassRate, 8.0);   // chops of two seconds
    session.setPolyphonic (true);
    session.processor->tracks[0].triggerMode.mode = 1;   // gate: the key's release ends the chop

    const auto before = session.render ({ { 600, 60, true } }, 9600, [] { return bypassBlock; });
    ASSERT_GT (ConformanceSession::rms (before, 0, 4800), 0.05) << "the chop sounds before the bypass";

    const auto bypassed = renderBypassed (session, { { session.position + 2000, 60, false } }, 9600);
    EXPECT_EQ (bypassed.getMagnitude (0, bypassed.getNumSamples()), 0.0f);
    EXPECT_FALSE (session.processor->heldNotes[60].load());

    const auto after = session.render ({}, 9600, [] { return bypassBlock; });
    EXPECT_EQ (ConformanceSession::rms (after), 0.0) << "the released chop stays silent";
}

// What rings on after the last note dies away within the tail the plug-in reports to the host:
// with the delay or the reverb on that is no fixed time, so the host is told the tail never ends.
TEST (TailConformance, TheReportedTailCoversWhatTheRackRingsOn)
{
    struct Case
    {
        const char* name;
        std::vector<int> effects;
        bool endless;
    };

    const Case cases[] = {
        { "delay and reverb", { Model::effectDelay, Model::effectReverb }, true },
        { "every effect but delay and reverb", { Model::effectFilter, Model::effectDistortion, Model::effectChorus, Model::effectEq,
                                                 Model::effectCompressor, Model::effectTapeSat, Model::effectPhaser, Model::effectFlanger,
                                                 Model::effectFreqShift, Model::effectTremolo, Model::effectAutoPan, Model::effectLoFi,
                                                 Model::effectAir, Model::effectBitCrush, Model::effectFormant, Model::effectNoise }, false },
        { "no effect", {}, false },
    };

    for (const auto& c : cases)
    {
        ConformanceSession session;
        session.prepare (bypassRate, bypassBlock);
        session.loadTrack (bypassRate, 8.0);
        session.setPolyphonic (true);
        session.processor->tracks[0].triggerMode.mode = 1;

        auto rack = session.processor->tracks[0].effectsRack.get();

        for (const auto type : c.effects)
        {
            rack.ShownKeys[(size_t) type] = true;
            *rack.getEnabledFlag (type) = true;
        }

        session.processor->tracks[0].effectsRack.store (rack);

        constexpr int release = 24000;
        const auto reported = session.processor->getTailLengthSeconds();
        EXPECT_EQ (std::isinf (reported), c.endless) << c.name;

        const auto output = session.render ({ { 600, 60, true }, { release, 60, false } }, release + 4 * (int) bypassRate,
                                            [] { return bypassBlock; });
        int lastAudible = 0;

        for (int i = 0; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (0, i)) > 1.0e-4f || std::abs (output.getSample (1, i)) > 1.0e-4f)
                lastAudible = i;

        const auto produced = (lastAudible - release) / bypassRate;
        EXPECT_LE (produced, reported) << c.name << ": above -80 dB for " << produced << " s after the last note";
    }
}
