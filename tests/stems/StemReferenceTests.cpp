// The separation pipeline against an independent numpy reference of the same procedure
// (reference/stem_reference.py): the transform and its padding and packing, the segment plan and
// weights and whole separations over the reference's model function; and the resampler against
// exact expectations (tones, a pulse's moment, a sweep).

#include "StemTestModel.h"
#include "shared/stems/StemResampler.h"
#include "stem_helper/DemucsOpenVinoBackend.h"
#include "stem_helper/StemDspPipeline.h"
#include "stem_helper/StemStft.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>

namespace
{
    constexpr int segmentSamples = 10000;   // stride 7500, 10 frames

    std::vector<float> makeSignal (const juce::String& kind, int frames, int seed)
    {
        std::vector<float> samples ((size_t) frames, 0.0f);
        juce::Random random (seed);
        for (int i = 0; i < frames; ++i)
        {
            if (kind == "sine")
                samples[(size_t) i] = 0.6f * (float) std::sin (0.031 * (seed + 1) * i) + 0.2f * (float) std::sin (0.77 * i);
            else if (kind == "noise")
                samples[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            else if (kind == "constant")
                samples[(size_t) i] = 0.3f;
        }

        // Impulses where segments start and end.
        if (kind == "impulse")
            for (const auto at : { 0, 7499, 7500, 9999, 15000 })
                if (at < frames)
                    samples[(size_t) at] = 1.0f;

        return samples;
    }

    // A folder of cases for the reference: inputs written here, the reference's outputs read back.
    class ReferenceRun
    {
    public:
        ReferenceRun()
            // Named after the process: the suite's tests run side by side in processes of their
            // own, and a name only checked as free could be taken by two of them at once.
            : folder (juce::File (TAVIK_STEM_REFERENCE_WORK).getChildFile ("run-" + juce::String ((int) ::getpid())))
        {
            folder.createDirectory();
        }

        ~ReferenceRun() { folder.deleteRecursively(); }

        void add (const juce::String& line, const std::vector<float>& input)
        {
            cases << line << "\n";
            write (nameOf (line) + ".in.f32", input);
        }

        // Runs the reference over every case added; false with its output when it failed.
        ::testing::AssertionResult run()
        {
            folder.getChildFile ("cases.txt").replaceWithText (cases);
            juce::ChildProcess process;
            const juce::StringArray arguments { TAVIK_STEM_REFERENCE_PYTHON, TAVIK_STEM_REFERENCE_SCRIPT, folder.getFullPathName() };
            if (! process.start (arguments))
                return ::testing::AssertionFailure() << "could not start " << TAVIK_STEM_REFERENCE_PYTHON;

            // The framework's exit code is not dependable once the output has been read to its end,
            // so the reference also leaves a mark when it got through every case.
            const auto output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            if (process.getExitCode() != 0 || ! folder.getChildFile ("done").existsAsFile())
                return ::testing::AssertionFailure() << "the reference failed:\n" << output;
            return ::testing::AssertionSuccess();
        }

        template <typename Value = float>
        std::vector<Value> read (const juce::String& name, const juce::String& part, const char* extension = "f32") const
        {
            juce::MemoryBlock block;
            folder.getChildFile (name + "." + part + "." + extension).loadFileAsData (block);
            std::vector<Value> values (block.getSize() / sizeof (Value));
            std::memcpy (values.data(), block.getData(), values.size() * sizeof (Value));
            return values;
        }

    private:
        static juce::String nameOf (const juce::String& line)
        {
            return line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        }

        void write (const juce::String& file, const std::vector<float>& values)
        {
            juce::FileOutputStream stream (folder.getChildFile (file));
            if (! values.empty())
                stream.write (values.data(), values.size() * sizeof (float));
        }

        juce::File folder;
        juce::String cases;
    };

    // Every value within 1e-5 of the reference's largest magnitude (and of 1e-9 for silence).
    ::testing::AssertionResult matches (const float* actual, size_t count, const std::vector<float>& expected)
    {
        if (expected.size() != count)
            return ::testing::AssertionFailure() << count << " values, the reference has " << expected.size();

        float largest = 0.0f;
        for (const auto value : expected)
            largest = std::max (largest, std::abs (value));
        const auto tolerance = std::max (1.0e-5f * largest, 1.0e-9f);

        for (size_t i = 0; i < count; ++i)
            if (! (std::abs (actual[i] - expected[i]) <= tolerance))
                return ::testing::AssertionFailure() << "value " << i << ": " << actual[i] << ", the reference has "
                                                     << expected[i] << " (tolerance " << tolerance << ")";
        return ::testing::AssertionSuccess();
    }
}

TEST (StemReference, ReflectPadding)
{
    struct Row { const char* name; int length, left, right; };
    const Row rows[] = { { "pad_both", 3, 2, 2 }, { "pad_short", 2, 3, 1 }, { "pad_long_left", 10, 20, 5 },
                         { "pad_long", 50, 7, 12 }, { "pad_empty", 0, 4, 4 }, { "pad_model", 10000, 1536, 1776 } };

    ReferenceRun reference;
    for (const auto& row : rows)
        reference.add (juce::String ("pad ") + row.name + " " + juce::String (row.left) + " " + juce::String (row.right),
                       row.length > 0 ? makeSignal ("noise", row.length, row.length) : std::vector<float>());
    ASSERT_TRUE (reference.run());

    for (const auto& row : rows)
    {
        const auto input = makeSignal ("noise", row.length, row.length);
        std::vector<float> out;
        ASSERT_TRUE (StemDsp::reflectPadDemucs (input.data(), row.length, row.left, row.right, out)) << row.name;
        EXPECT_TRUE (matches (out.data(), out.size(), reference.read (row.name, "out"))) << row.name;
    }
}

TEST (StemReference, TransformPackingAndInverse)
{
    struct Row { const char* name; const char* kind; int length; };
    const Row rows[] = { { "stft_sine", "sine", 10000 }, { "stft_noise", "noise", 5000 }, { "stft_impulse", "impulse", 9000 },
                         { "stft_constant", "constant", 1024 }, { "stft_shorter_than_the_pad", "noise", 100 } };

    ReferenceRun reference;
    for (const auto& row : rows)
        reference.add (juce::String ("stft ") + row.name, makeSignal (row.kind, row.length, 3));
    ASSERT_TRUE (reference.run());

    StemDsp::StemStft transform;
    transform.prepare (4096, 1024);
    for (const auto& row : rows)
    {
        const auto input = makeSignal (row.kind, row.length, 3);
        StemDsp::StemSpectrum spectrum;
        int frames = 0;
        transform.forward (input.data(), row.length, spectrum, frames);
        std::vector<float> packed, back;
        StemDsp::packCac (&spectrum, 1, 2048, frames, packed);
        transform.inverse (spectrum.data(), frames, row.length, back);

        EXPECT_TRUE (matches (packed.data(), packed.size(), reference.read (row.name, "cac"))) << row.name;
        EXPECT_TRUE (matches (back.data(), back.size(), reference.read (row.name, "inverse"))) << row.name;
    }
}

TEST (StemReference, SegmentPlansAndWeights)
{
    struct Row { const char* name; int length, segmentLength; };
    const Row rows[] = { { "plan_small", 10, 4 }, { "plan_round", 100, 40 }, { "plan_model", 3000000, 343980 },
                         { "plan_below_stride", 257985, 343980 }, { "plan_odd", 10001, 10001 } };

    ReferenceRun reference;
    for (const auto& row : rows)
    {
        reference.add (juce::String ("plan ") + row.name + " " + juce::String (row.length) + " " + juce::String (row.segmentLength), {});
        reference.add (juce::String ("weights ") + row.name + "_weights " + juce::String (row.segmentLength), {});
    }
    ASSERT_TRUE (reference.run());

    for (const auto& row : rows)
    {
        const auto plan = StemDsp::makeSegmentPlan (row.length, row.segmentLength, 0.25);
        std::vector<int> actual { plan.stride };
        actual.insert (actual.end(), plan.starts.begin(), plan.starts.end());
        EXPECT_EQ (actual, reference.read<int> (row.name, "out", "i32")) << row.name;

        const auto weights = StemDsp::makeTransitionWeight (row.segmentLength);
        EXPECT_TRUE (matches (weights.data(), weights.size(), reference.read (juce::String (row.name) + "_weights", "out"))) << row.name;
    }
}

// The resampler against exact expectations, not against a copy of it: tones well inside the pass
// band come out as the same tones at the destination's instants (clear of both ends, where the
// source starts and stops), at every conversion the stems make.
TEST (StemReference, BandLimitedResamplingKeepsTonesInThePassBand)
{
    struct Row { double from, to; };
    const Row rows[] = { { 48000.0, 44100.0 }, { 44100.0, 48000.0 }, { 96000.0, 44100.0 }, { 44100.0, 96000.0 },
                         { 22050.0, 44100.0 }, { 44100.0, 22050.0 }, { 44100.0, 44100.0 } };

    constexpr double seconds = 0.25;
    const auto tones = [] (double t)
    {
        const auto twoPi = juce::MathConstants<double>::twoPi;
        return 0.6 * std::sin (twoPi * 237.0 * t) + 0.2 * std::sin (twoPi * 5882.0 * t + 0.3) + 0.1 * std::sin (twoPi * 9500.0 * t + 1.0);
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.from) + " Hz to " + juce::String (row.to) + " Hz");
        const auto inFrames = (int) std::lround (seconds * row.from);
        const auto outFrames = (int) std::lround (seconds * row.to);
        std::vector<float> input ((size_t) inFrames), output ((size_t) outFrames);

        for (int i = 0; i < inFrames; ++i)
            input[(size_t) i] = (float) tones ((double) i / row.from);

        StemDsp::resampleChannel (input.data(), inFrames, row.from, output.data(), outFrames, row.to);

        float worst = 0.0f;
        for (int j = outFrames / 5; j < outFrames - outFrames / 5; ++j)
            worst = std::max (worst, (float) std::abs (output[(size_t) j] - tones ((double) j / row.to)));

        EXPECT_LT (worst, 1.0e-4f);
    }
}

// The resampler against where events must land: a band-limited pulse centred between two samples,
// and a band-limited sweep, each at known times. A pulse comes out centred on the same moment (its
// centroid within a tenth of a destination sample) and the sweep follows its formula at every
// output instant; a converter's delay left in would miss both by far.
TEST (StemReference, ResamplingKeepsEveryEventAtItsTime)
{
    struct Row { double from, to; };
    const Row rows[] = { { 48000.0, 44100.0 }, { 44100.0, 48000.0 }, { 96000.0, 44100.0 }, { 44100.0, 96000.0 },
                         { 22050.0, 44100.0 }, { 44100.0, 22050.0 } };

    constexpr double seconds = 0.5, pulseTime = 0.2003, pulseWidth = 0.00025;   // 0.25 ms: well inside 11 kHz
    const auto pulse = [&] (double t) { return std::exp (-0.5 * std::pow ((t - pulseTime) / pulseWidth, 2.0)); };

    // 50 Hz rising to 2 kHz over the half second, amplitude 0.5.
    const auto sweep = [] (double t) { return 0.5 * std::sin (juce::MathConstants<double>::twoPi * (50.0 * t + 1950.0 * t * t)); };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.from) + " Hz to " + juce::String (row.to) + " Hz");
        const auto inFrames = (int) std::lround (seconds * row.from);
        const auto outFrames = (int) std::lround (seconds * row.to);

        for (const auto& [name, signal] : { std::pair<const char*, std::function<double (double)>> { "pulse", pulse }, { "sweep", sweep } })
        {
            SCOPED_TRACE (name);
            std::vector<float> input ((size_t) inFrames), output ((size_t) outFrames);

            for (int i = 0; i < inFrames; ++i)
                input[(size_t) i] = (float) signal ((double) i / row.from);

            StemDsp::resampleChannel (input.data(), inFrames, row.from, output.data(), outFrames, row.to);

            if (juce::String (name) == "pulse")
            {
                double sum = 0.0, moment = 0.0;

                for (int j = 0; j < outFrames; ++j)
                {
                    sum += output[(size_t) j];
                    moment += j * (double) output[(size_t) j];
                }

                EXPECT_NEAR (moment / sum, pulseTime * row.to, 0.1);
            }
            else
            {
                // Clear of both ends, where the source starts and stops.
                float worst = 0.0f;

                for (int j = outFrames / 10; j < outFrames - outFrames / 10; ++j)
                    worst = std::max (worst, (float) std::abs (output[(size_t) j] - sweep ((double) j / row.to)));

                EXPECT_LT (worst, 0.01f);
            }
        }
    }
}

TEST (StemReference, WholeSeparationsOverTheReferenceModel)
{
    struct Row { const char* name; const char* kind; int channels, frames; double rate; };
    const Row rows[] = {
        { "sines_shorter_than_the_stride", "sine", 2, 5000, 44100.0 },
        { "noise_between_stride_and_segment", "noise", 2, 8700, 44100.0 },
        { "noise_several_segments", "noise", 2, 40000, 44100.0 },
        { "silence_several_segments", "silence", 2, 30000, 44100.0 },
        { "constant", "constant", 2, 20000, 44100.0 },
        { "impulses_at_segment_edges", "impulse", 2, 25000, 44100.0 },
        { "mono_sine_at_48k", "sine", 1, 12000, 48000.0 },
        { "six_channel_noise", "noise", 6, 9000, 44100.0 },
    };

    const auto sourceOf = [] (const Row& row)
    {
        juce::AudioBuffer<float> source (row.channels, row.frames);
        for (int c = 0; c < row.channels; ++c)
        {
            const auto signal = makeSignal (row.kind, row.frames, c);
            std::copy (signal.begin(), signal.end(), source.getWritePointer (c));
        }
        return source;
    };

    // The reference separates at the model's rate: a source at another rate reaches it converted
    // by the stems' resampler, whose conversion the tests above check against exact expectations.
    const auto atModelRate = [] (const juce::AudioBuffer<float>& source, double rate)
    {
        const auto frames = (int) StemSeparation::stemFramesFor (source.getNumSamples(), rate);
        std::vector<float> converted;
        for (int c = 0; c < source.getNumChannels(); ++c)
        {
            std::vector<float> channel ((size_t) frames);
            StemDsp::resampleChannel (source.getReadPointer (c), source.getNumSamples(), rate, channel.data(), frames, 44100.0);
            converted.insert (converted.end(), channel.begin(), channel.end());
        }
        return converted;
    };

    ReferenceRun reference;
    for (const auto& row : rows)
        reference.add (juce::String ("pipeline ") + row.name + " " + juce::String (row.channels) + " " + juce::String (segmentSamples),
                       atModelRate (sourceOf (row), row.rate));
    ASSERT_TRUE (reference.run());

    for (const auto& row : rows)
    {
        StemSeparation::DemucsOpenVinoBackend backend (
            {}, std::make_unique<StemTesting::ModelFunctionInference> (segmentSamples, StemTesting::referenceModel));
        StemSeparation::StemSeparationResult result;
        ASSERT_TRUE (backend.separate (sourceOf (row), row.rate, result, [] (int) {}, [] { return false; })) << row.name;

        const std::pair<const char*, const juce::AudioBuffer<float>*> stems[] = {
            { "vocals", &result.vocals }, { "drums", &result.drums }, { "bass", &result.bass }, { "other", &result.other } };
        for (const auto& [stem, buffer] : stems)
        {
            const auto expected = reference.read (row.name, stem);
            const auto frames = (size_t) buffer->getNumSamples();
            ASSERT_EQ (expected.size(), 2 * frames) << row.name << " " << stem;
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (matches (buffer->getReadPointer (c), frames,
                                      std::vector<float> (expected.begin() + (long) ((size_t) c * frames), expected.begin() + (long) ((size_t) (c + 1) * frames))))
                    << row.name << " " << stem << " channel " << c;
        }
    }
}
