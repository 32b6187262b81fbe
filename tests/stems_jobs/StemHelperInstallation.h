#pragma once

#include "import/ImportTestFiles.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <sys/stat.h>

// A private product folder holding the stem helper program, the inference runtime's libraries and
// the band-split model under the names the plug-in looks for. The model passes each source's band
// of frequencies: bass below 172 Hz, other above 2.76 kHz. (Suites that use it are built with the
// stem test runtime and TAVIK_STEM_HELPER_PATH.)
struct StemHelperInstallation
{
    // The stem helper separates at a lower priority than the rest of the machine, so on a loaded
    // machine a separation takes many times its quiet time: the suites' waits for one run their
    // 5 ms steps for up to two minutes, a guard against a hang only.
    static constexpr int separationWaitSteps = 24000;

    StemHelperInstallation()
    {
        openVino.createDirectory();
        ml.createDirectory();
        helper = openVino.getChildFile ("TavikStemSeparation");
        juce::File (TAVIK_STEM_HELPER_PATH).copyFileTo (helper);
        ::chmod (helper.getFullPathName().toRawUTF8(), 0755);

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (TAVIK_OPENVINO_RUNTIME_DIR), false))
            entry.getFile().createSymbolicLink (openVino.getChildFile (entry.getFile().getFileName()), true);

        installModel ("band_split_short");
    }

    // One of the test models (tests/stems/models) in the model's place, under the model's names.
    void installModel (const juce::String& name) const
    {
        for (auto extension : { "xml", "bin" })
        {
            const auto place = ml.getChildFile (juce::String ("htdemucs_fwd.") + extension);
            place.deleteFile();
            juce::File (TAVIK_STEM_TEST_MODELS_DIR).getChildFile (name + "." + extension).createSymbolicLink (place, true);
        }
    }

    ImportTestFiles::TemporaryFolder folder;
    juce::File openVino = folder.file ("OpenVINO");
    juce::File ml = folder.file ("ML");
    juce::File helper;
};

// Whether any process runs the helper program at `path` (its /proc entry names the executable).
inline bool helperRuns (const juce::File& path)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getFileName().containsOnly ("0123456789")
            && entry.getFile().getChildFile ("exe").getLinkedTarget() == path)
            return true;

    return false;
}

namespace StemTones
{
    constexpr double lowTone = 100.0, highTone = 8000.0;

    // Two seconds at 44.1 kHz of the low and the high tone together, 0.3 each, on both channels.
    inline juce::AudioBuffer<float> make()
    {
        const auto frames = 2 * 44100;
        juce::AudioBuffer<float> tones (2, frames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                tones.setSample (c, i, (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * lowTone * i / 44100.0)
                                              + 0.3 * std::sin (juce::MathConstants<double>::twoPi * highTone * i / 44100.0)));

        return tones;
    }

    // The level of one frequency in a stretch of samples (Goertzel), as an amplitude.
    inline double level (const float* samples, int count, double rate, double frequency)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
        const auto coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const auto s = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }

        return 2.0 * std::sqrt (juce::jmax (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / count;
    }
}
