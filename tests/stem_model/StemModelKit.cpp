/*
 * Makes the inputs and reference results for checking separated stems: it runs the model maker and
 * Python as child processes, synthesises repeatable stereo mixes and measures how far two stems
 * differ. A reference separation writes the mix to a temporary folder as raw floats, lets a Python
 * process read it and write the stems beside it, then loads those stems and the figures the
 * process printed. The model must already be in the product folder by then, since its files are
 * passed to that process. Failures come back as a Run or a false result whose owner decides what
 * to do.
 */
#include "StemModelKit.h"

#include "platform/linux/SpawnedProcess.h"
#include "shared/stems/StemSeparationBackend.h"

#include <cmath>
#include <functional>
#include <vector>

namespace StemModelKit
{
namespace
{
Run runToEnd (const juce::StringArray& arguments)
{
    SpawnedProcess process;
    Run run;

    // A child that cannot start gives the same kind of result as one that fails: succeeded stays
    // false and the output holds the reason.
    if (const auto started = process.start (arguments); started.failed())
    {
        run.output = started.getErrorMessage();
        return run;
    }

    run.succeeded = process.waitForExit ({}, 50).succeeded();
    run.output = process.getOutput();
    return run;
}

juce::File sourceFile (const char* path)   { return juce::File (TAVIK_SOURCE_DIR).getChildFile (path); }

// A private folder for the reference's files, removed when it goes.
struct WorkFolder
{
    juce::File folder;

    WorkFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/stem-model-work-XXXXXX";

        if (::mkdtemp (name) != nullptr)
            folder = juce::File (name);
    }

    ~WorkFolder()   { folder.deleteRecursively(); }
};
}

ModelProductFolder::ModelProductFolder()
    : StemProductFolder (juce::File (TAVIK_STEM_HELPER_PATH), juce::File (TAVIK_OPENVINO_RUNTIME_DIR))
{
}

Run makeModel (const StemProductFolder& product, const juce::StringArray& arguments)
{
    // env sets these variables for the child alone, leaving the test process's environment as it
    // was. Each argument is its own entry, so paths with spaces need no quoting.
    juce::StringArray command { "/usr/bin/env",
                                "TAVIK_PRODUCT_FOLDER=" + product.get().getFullPathName(),
                                "TAVIK_STEM_MODEL_VENV=" TAVIK_STEM_MODEL_VENV,
                                "TAVIK_STEM_CHECK=" TAVIK_STEM_CHECK_PATH,
                                "/bin/bash", sourceFile ("scripts/make-stem-model.sh").getFullPathName() };
    command.addArray (arguments);
    return runToEnd (command);
}

// If the environment cannot be made, the Run returned is the maker's own, so its output explains a
// program that never started.
Run runPython (const juce::String& program, const juce::StringArray& arguments)
{
    // The maker's lock lets one run at a time make the environment; once made, this only checks it.
    if (auto made = runToEnd ({ "/usr/bin/env", "TAVIK_STEM_MODEL_VENV=" TAVIK_STEM_MODEL_VENV, "/bin/bash",
                                sourceFile ("scripts/make-stem-model.sh").getFullPathName(), "--environment-only" });
        ! made.succeeded)
        return made;

    // With -c, sys.argv[1] is the first argument after the program text. The prelude moves the
    // module folder from there onto the import path and deletes it, so the program finds its own
    // arguments from sys.argv[1] on.
    juce::StringArray command { TAVIK_STEM_MODEL_VENV "/bin/python", "-c",
                                "import sys; sys.path.insert(0, sys.argv[1]); del sys.argv[1]\n" + program,
                                sourceFile ("scripts/stem-model").getFullPathName() };
    command.addArray (arguments);
    return runToEnd (command);
}

namespace
{
// The mix's parts at rate, with the hats given.
juce::AudioBuffer<float> makeMixOf (int frames, double rate, const std::function<double (double)>& hats)
{
    juce::AudioBuffer<float> mix (2, frames);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const double bassNotes[] = { 55.0, 55.0, 73.4, 65.4 };
    const double chord[] = { 220.0, 277.2, 329.6 };

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        const auto beat = std::fmod (t, 0.5);                    // a hit every half second
        // Bars last two seconds and repeat after four: t = 5 gives bar 2, whose bass note is 73.4
        // Hz. Odd bars also raise the chord by 1.122, so 220 Hz becomes about 246.8.
        const auto bar = (int) (t / 2.0) % 4;

        // The sine's factor falls from 140 towards 50 within a hit. The decay reaches exp(-9),
        // about 0.0001, after half a second, so the restart makes no audible step.
        const auto kick = std::exp (-beat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
        // Called once a frame in rising time, and shared by both channels; a generator that draws
        // random numbers depends on that order.
        const auto hat = hats (t);
        const auto bass = 0.25 * std::sin (twoPi * bassNotes[bar] * t) + 0.08 * std::sin (twoPi * 2.0 * bassNotes[bar] * t);
        double pad = 0.0;

        for (const auto f : chord)
            pad += 0.05 * std::sin (twoPi * f * (bar % 2 == 0 ? 1.0 : 1.122) * t);

        // The last factor swells the lead between 0.2 and 1.0 over four seconds.
        const auto lead = 0.12 * std::sin (twoPi * (440.0 + 6.0 * std::sin (twoPi * 5.0 * t)) * t) * (0.6 + 0.4 * std::sin (twoPi * 0.25 * t));

        mix.setSample (0, i, (float) (0.5 * kick + hat + bass + pad + lead));
        mix.setSample (1, i, (float) (0.5 * kick + 0.7 * hat + bass + 0.8 * pad + 0.6 * lead));
    }

    return mix;
}
}

juce::AudioBuffer<float> makeMix (int frames)
{
    juce::Random random (20240601);
    return makeMixOf (frames, sampleRate, [&] (double t)
    {
        // Noise fills the first 30 ms of each quarter second, about 1323 frames. Numbers are drawn
        // only inside a burst, so a longer mix begins with the same samples as a shorter one.
        return std::fmod (t, 0.25) < 0.03 ? 0.15 * (random.nextFloat() * 2.0f - 1.0f) : 0.0;
    });
}

juce::AudioBuffer<float> makeBandLimitedMix (int frames, double rate)
{
    // Thirty seeded tones between 3 and 14 kHz, each hat rising over a millisecond and falling away.
    juce::Random random (20240601);
    // The tones are drawn before any frame and without regard to the rate, so mixes at different
    // rates sample the same sound. The rate must exceed 28 kHz to hold the 14 kHz top without
    // aliasing.
    std::vector<std::pair<double, double>> tones;

    for (int k = 0; k < 30; ++k)
        tones.emplace_back (3000.0 + 11000.0 * random.nextDouble(), juce::MathConstants<double>::twoPi * random.nextDouble());

    return makeMixOf (frames, rate, [&] (double t)
    {
        const auto since = std::fmod (t, 0.25);
        // Halfway up, at 0.0005 s, the envelope is 0.5; at 0.001 s both branches give 1, so rise
        // and decay join without a jump.
        const auto envelope = since < 0.001 ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * since / 0.001)
                                            : std::exp (-(since - 0.001) * 120.0);
        double sum = 0.0;

        for (const auto& [frequency, phase] : tones)
            sum += std::sin (juce::MathConstants<double>::twoPi * frequency * t + phase);

        // Dividing by the root of the count keeps the level steady however many tones there are:
        // 30 tones are scaled by about 0.027 each.
        return 0.15 / std::sqrt ((double) tones.size()) * envelope * sum;
    });
}

bool writeChannels (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    // FileOutputStream appends to an existing file, so old samples would otherwise stay in front
    // of the new ones.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (! stream.write (buffer.getReadPointer (c), sizeof (float) * (size_t) buffer.getNumSamples()))
            return false;

    // The stream buffers its writes, so an error may show only once they are flushed; the status
    // is read after that.
    stream.flush();
    return stream.getStatus().wasOk();
}

bool readChannels (const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    juce::FileInputStream stream (file);
    const auto bytes = sizeof (float) * (size_t) buffer.getNumSamples();

    // The caller's buffer size sets the expected length, and a longer file is refused as well as a
    // shorter one. Two channels of 100 frames need exactly 800 bytes.
    if (! stream.openedOk() || stream.getTotalLength() != (juce::int64) (bytes * (size_t) buffer.getNumChannels()))
        return false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (stream.read (buffer.getWritePointer (c), (int) bytes) != (int) bytes)
            return false;

    return true;
}

bool readStems (const juce::File& file, int frames, Stems& stems)
{
    juce::AudioBuffer<float> all (8, frames);

    if (! readChannels (file, all))
        return false;

    for (int s = 0; s < 4; ++s)
    {
        stems[(size_t) s].setSize (2, frames);

        // Stem s takes channels 2s and 2s + 1, so the right side of stem 2, bass, is channel 5.
        for (int c = 0; c < 2; ++c)
            stems[(size_t) s].copyFrom (c, 0, all, 2 * s + c, 0, frames);
    }

    return true;
}

DemucsSeparation separateWithDemucs (const juce::AudioBuffer<float>& mix, int seed, int threads,
                                     const StemProductFolder& product, double rate, int niceness)
{
    DemucsSeparation separation;
    // Lives until the function returns, so the files outlast the child process and the reading of
    // its stems.
    WorkFolder work;
    const auto mixFile = work.folder.getChildFile ("mix.f32");
    const auto stemsFile = work.folder.getChildFile ("stems.f32");

    if (! writeChannels (mixFile, mix))
    {
        separation.run.output = "could not write " + mixFile.getFullPathName();
        return separation;
    }

    separation.run = runToEnd ({ TAVIK_STEM_MODEL_VENV "/bin/python",
                                 sourceFile ("tests/stem_model/demucs_reference.py").getFullPathName(),
                                 "--stem-model-module", sourceFile ("scripts/stem-model").getFullPathName(),
                                 "--seed", juce::String (seed),
                                 "--mix", mixFile.getFullPathName(),
                                 "--frames", juce::String (mix.getNumSamples()),
                                 "--rate", juce::String ((int) rate),
                                 "--stems", stemsFile.getFullPathName(),
                                 "--threads", juce::String (threads),
                                 "--nice", juce::String (niceness),
                                 "--model-files", product.getMlFolder().getChildFile ("htdemucs_fwd.xml").getFullPathName(),
                                 product.getMlFolder().getChildFile ("htdemucs_fwd.bin").getFullPathName() });

    if (! separation.run.succeeded)
        return separation;

    // The figures must be the last line printed, whatever came before them. Trimming comes first,
    // as a closing newline would otherwise leave an empty last line.
    const auto figures = juce::JSON::parse (separation.run.output.trim().fromLastOccurrenceOf ("\n", false, false));

    // The stems come at the model's rate, so their length is worked out from the mix's; readStems
    // fails if the file differs by even one frame.
    const auto stemFrames = (int) StemSeparation::stemFramesFor (mix.getNumSamples(), rate);

    if (! readStems (stemsFile, stemFrames, separation.stems) || ! figures.isObject())
    {
        // A clean exit is not enough: unreadable stems or figures also turn the run into a
        // failure, with the process's output kept.
        separation.run.succeeded = false;
        return separation;
    }

    separation.separationSeconds = figures["separation_seconds"];
    separation.buildSeconds = figures["build_seconds"];
    separation.peakMemoryBytes = (juce::int64) figures["peak_memory_bytes"];
    separation.digest1 = figures["digest1"].toString();
    separation.digest2 = figures["digest2"].toString();
    return separation;
}

Deviation deviation (const juce::AudioBuffer<float>& stem, const juce::AudioBuffer<float>& reference)
{
    Deviation result;

    // The reference sets the range, so the stem needs at least as many channels and samples;
    // anything beyond is ignored. The two maxima may come from different samples, and an empty
    // reference leaves both at zero.
    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            result.peak = std::max (result.peak, std::abs (reference.getSample (c, i)));
            result.largest = std::max (result.largest, std::abs (stem.getSample (c, i) - reference.getSample (c, i)));
        }

    return result;
}
}
