// The in-process separation through the real inference runtime and the band-split test models,
// whose four sources each pass one band of frequency bins (see StemEngineTestKit.h).

#include "StemEngineTestKit.h"

#include "stem_helper/DemucsOpenVinoBackend.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace StemSeparation;
using namespace StemEngineTestKit;

namespace
{
    // The model's name picks both of its files from the test kit. The digests keep their defaults,
    // as separating through this config is not checked against them.
    DemucsBackendConfig configFor (const juce::String& model)
    {
        DemucsBackendConfig config;
        config.runtimeFolder = realRuntimeFolder();
        config.modelXmlFile = modelXml (model);
        config.modelBinFile = modelBin (model);
        return config;
    }

    // The amplitude is the peak of the sine, so a tone's RMS is amplitude / sqrt (2).
    struct Tone { double frequency; float amplitude; };

    // 60 Hz lies in the bass band, 1 kHz in the vocals' and 9 kHz in the other band; the drums' band
    // holds none of them.
    constexpr Tone bassTone { 60.0, 0.3f }, vocalTone { 1000.0, 0.2f }, otherTone { 9000.0, 0.1f };

    juce::AudioBuffer<float> threeTones (int frames)
    {
        juce::AudioBuffer<float> mix (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                float sum = 0.0f;
                // Adding c starts the second channel one radian later in the phase, so the
                // channels differ and a swap of the two would show when the stems are added up and
                // compared with the mix.
                for (const auto& tone : { bassTone, vocalTone, otherTone })
                    sum += tone.amplitude * (float) std::sin (2.0 * M_PI * tone.frequency * i / 44100.0 + c);
                mix.setSample (c, i, sum);
            }
        return mix;
    }

    // The amplitude of one frequency in [first, end) of a channel, by projection on sine and cosine.
    double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double frequency, int first, int end)
    {
        double sine = 0.0, cosine = 0.0;
        for (int i = first; i < end; ++i)
        {
            const auto phase = 2.0 * M_PI * frequency * i / 44100.0;
            sine += buffer.getSample (channel, i) * std::sin (phase);
            cosine += buffer.getSample (channel, i) * std::cos (phase);
        }
        // A sine of amplitude A over whole periods projects to A * n / 2, so 2 / n brings A back:
        // 0.2 over 441000 samples sums to 44100, and 2 * 44100 / 441000 is 0.2. The hypotenuse of
        // both projections makes the result independent of the phase.
        return 2.0 * std::hypot (sine, cosine) / (end - first);
    }

    // The range [first, end) must hold at least one sample, as its length is the divisor.
    double rms (const juce::AudioBuffer<float>& buffer, int channel, int first, int end)
    {
        double sum = 0.0;
        for (int i = first; i < end; ++i)
            sum += juce::square ((double) buffer.getSample (channel, i));
        return std::sqrt (sum / (end - first));
    }

    // For ratios of amplitudes, not of energies: 0.01 is -40 dB. A ratio of 0 gives minus
    // infinity, which still passes a check for less than -40.
    double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

    struct Recorder
    {
        // The callback writes into this recorder, which therefore has to outlive the separation it
        // is passed to.
        StemSeparationBackend::ProgressCallback progress() { return [this] (int value) { values.push_back (value); }; }
        static StemSeparationBackend::CancelCallback never() { return [] { return false; }; }
        std::vector<int> values;
    };
}

TEST (DemucsRuntime, EachToneComesOutInTheStemOfItsBandAndTheStemsAddBack)
{
    // Twelve seconds: three segments of the full-length model.
    const int frames = 12 * 44100;
    const auto mix = threeTones (frames);
    DemucsOpenVinoBackend backend (configFor ("band_split_full"));
    StemSeparationResult result;
    Recorder recorder;

    ASSERT_TRUE (backend.separate (mix, 44100.0, result, recorder.progress(), Recorder::never())) << backend.lastError;
    // Three segments give 10 + 85 * done / 3 rounded down, so 38, 66 and 95 between the 8 before
    // them and the closing 98 and 100.
    EXPECT_EQ (recorder.values, (std::vector<int> { 1, 4, 8, 38, 66, 95, 98, 100 }));
    ASSERT_EQ (result.vocals.getNumSamples(), frames);

    // Away from the ends, where the transform scales the signal down.
    const int first = 44100, end = frames - 44100;
    // The drums are left out because no tone lies in their band; they are checked for near silence
    // further down.
    const std::pair<const juce::AudioBuffer<float>*, Tone> held[] = {
        { &result.bass, bassTone }, { &result.vocals, vocalTone }, { &result.other, otherTone } };

    for (int c = 0; c < 2; ++c)
    {
        for (const auto& [stem, tone] : held)
        {
            const auto toneRms = tone.amplitude / std::sqrt (2.0);
            // The RMS takes in everything the stem holds, so both a lost tone and added leakage
            // move it. Half a decibel is about 6 percent: the vocals' 0.141 may lie between 0.134
            // and 0.150.
            EXPECT_NEAR (decibels (rms (*stem, c, first, end) / toneRms), 0.0, 0.5) << tone.frequency << " Hz, channel " << c;

            for (const auto& other : { bassTone, vocalTone, otherTone })
            {
                if (other.frequency == tone.frequency)
                    continue;

                // The range is ten seconds, in which all three tones run whole periods, so a
                // strong tone adds nothing to the projection of another. The limit is relative to
                // the stem's own tone: in the stem of the 0.1 tone, the others must stay under
                // 0.001.
                EXPECT_LT (decibels (amplitudeAt (*stem, c, other.frequency, first, end) / tone.amplitude), -40.0)
                    << other.frequency << " Hz in the stem of " << tone.frequency << " Hz, channel " << c;
            }
        }

        // Measured against the quietest of the three tones, which makes the strictest limit: an
        // RMS under about 0.0007.
        EXPECT_LT (decibels (rms (result.drums, c, first, end) / (otherTone.amplitude / std::sqrt (2.0))), -40.0) << c;

        // Adds the four stems and takes the mix off, which leaves the error alone. No mean needs
        // correcting here: the tones run whole periods in twelve seconds, so the mix's mean is
        // practically 0.
        juce::AudioBuffer<float> sum (1, frames);
        sum.clear();
        for (const auto* stem : { &result.vocals, &result.drums, &result.bass, &result.other })
            sum.addFrom (0, 0, *stem, c, 0, frames);
        sum.addFrom (0, 0, mix, c, 0, frames, -1.0f);
        EXPECT_LT (decibels (rms (sum, 0, first, end) / rms (mix, c, first, end)), -40.0) << "channel " << c;
    }
}

TEST (DemucsRuntime, A48kSourceGivesStemsOfItsLengthAt44k1AndIsConsumed)
{
    juce::AudioBuffer<float> source (2, 96000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 96000; ++i)
            source.setSample (c, i, 0.25f * (float) std::sin (2.0 * M_PI * 440.0 * i / 48000.0));

    DemucsOpenVinoBackend backend (configFor ("band_split_short"));
    StemSeparationResult result;
    Recorder recorder;
    ASSERT_TRUE (backend.separateConsumingSource (std::move (source), 48000.0, result, recorder.progress(), Recorder::never()))
        << backend.lastError;

    // The buffer is read after the move on purpose: the backend itself must have emptied it.
    EXPECT_EQ (source.getNumSamples(), 0);
    EXPECT_EQ (result.sampleRate, 44100.0);
    for (const auto* stem : { &result.vocals, &result.drums, &result.bass, &result.other })
    {
        EXPECT_EQ (stem->getNumChannels(), 2);
        EXPECT_EQ (stem->getNumSamples(), 88200);
    }
    // Only the last value is checked, so this test does not depend on how many segments the short
    // model needs.
    EXPECT_EQ (recorder.values.back(), 100);
}

TEST (DemucsRuntime, LoadFailuresAndUnusableModelsEndBeforeProgress4)
{
    struct Row { const char* name; DemucsBackendConfig config; juce::String error; };
    auto missing = configFor ("band_split_short");
    // Only the XML path is changed and the weights file stays as it was, so one missing file of
    // the pair is enough to fail.
    missing.modelXmlFile = missing.modelXmlFile.getSiblingFile ("no_such_model.xml");
    const Row rows[] = {
        { "missing model", missing, "Demucs model files missing at " + missing.modelXmlFile.getFullPathName() },
        { "one-sample segments", configFor ("one_sample_segment"), "model segment length of 1 samples is below 2" },
    };

    for (const auto& row : rows)
    {
        DemucsOpenVinoBackend backend (row.config);
        StemSeparationResult result;
        Recorder recorder;
        juce::AudioBuffer<float> source (2, 1000);
        source.clear();

        EXPECT_FALSE (backend.separate (source, 44100.0, result, recorder.progress(), Recorder::never())) << row.name;
        EXPECT_EQ (backend.lastError, row.error) << row.name;
        // Both cases fail while the model is loading, after progress 1 and before 4, so the silent
        // source is never prepared.
        EXPECT_EQ (recorder.values, (std::vector<int> { 1 })) << row.name;
    }
}

TEST (DemucsRuntime, AvailabilityNeedsTheRuntimeLibraryAndNonEmptyModelFiles)
{
    ScratchFolder scratch;
    const auto runtime = scratch.folder.getChildFile ("OpenVINO");
    const auto models = scratch.folder.getChildFile ("ML");
    models.createDirectory();

    DemucsBackendConfig config;
    config.runtimeFolder = runtime;
    config.modelXmlFile = models.getChildFile ("htdemucs_fwd.xml");
    config.modelBinFile = models.getChildFile ("htdemucs_fwd.bin");
    config.modelDigest1 = "0123";

    juce::String reason;
    // Neither the runtime nor the model files exist yet, so this also fixes the order: the runtime
    // is reported first.
    EXPECT_FALSE (DemucsOpenVinoBackend (config).isAvailable (reason));
    EXPECT_EQ (reason, "OpenVINO runtime not installed at " + runtime.getFullPathName());

    runtime.createDirectory();
    // A file of plain text is enough under this name, so availability goes by the file being there
    // and does not load the library.
    runtime.getChildFile ("libopenvino_c.so.2460").replaceWithText ("stand-in");
    config.modelXmlFile.replaceWithText ("<net/>");
    // This creates the weights file with no bytes in it, which must count as not installed
    // although the file exists.
    config.modelBinFile.create();
    EXPECT_FALSE (DemucsOpenVinoBackend (config).isAvailable (reason));
    EXPECT_EQ (reason, "Demucs model files not installed at " + models.getFullPathName());

    config.modelBinFile.replaceWithText ("weights");
    // The reason still holds the text of the failed call, so it is cleared to show that a
    // successful call leaves it empty.
    reason = {};
    EXPECT_TRUE (DemucsOpenVinoBackend (config).isAvailable (reason));
    EXPECT_TRUE (reason.isEmpty());

    const auto identity = DemucsOpenVinoBackend (config).getIdentity();
    // The identity takes its digests from the config as given: "0123" is not computed from the
    // files, and the second digest was never set.
    EXPECT_EQ (identity, makeDemucsOpenVinoIdentity ("0123", {}));
    EXPECT_EQ (identity.modelId, "demucs_htdemucs_v4_openvino");
}
