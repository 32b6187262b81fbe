// The plug-in's backend against the real stem helper program, the real inference runtime and the
// band-split model, installed in a private product folder the way the product installs them.

#include "StemClientTestKit.h"
#include "StemProductFolder.h"

#include "platform/linux/PlatformFolders.h"
#include "stem_helper/DemucsOpenVinoBackend.h"

using namespace StemSeparation;
using namespace StemClientTestKit;

namespace
{
// The product folder with the helper and the runtime, and the band-split model's files linked into ML.
struct RealInstallation
{
    StemProductFolder folder { juce::File (TAVIK_STEM_HELPER_PATH), juce::File (TAVIK_OPENVINO_RUNTIME_DIR) };

    RealInstallation()
    {
        modelFile ("xml").createSymbolicLink (folder.getMlFolder().getChildFile ("htdemucs_fwd.xml"), true);
        modelFile ("bin").createSymbolicLink (folder.getMlFolder().getChildFile ("htdemucs_fwd.bin"), true);
    }

    static juce::File modelFile (const juce::String& extension)
    {
        return juce::File (TAVIK_STEM_TEST_MODELS_DIR).getChildFile ("band_split_short." + extension);
    }
};

// Three seconds at 48 kHz (the helper converts it to 44.1 kHz): a tone in each source's band, left
// and right at different levels.
juce::AudioBuffer<float> bandTones()
{
    constexpr double rate = 48000.0;
    const double frequencies[] = { 100.0, 500.0, 2000.0, 8000.0 };
    juce::AudioBuffer<float> source (2, 3 * (int) rate);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            double sample = 0.0;
            for (const auto f : frequencies)
                sample += 0.1 * std::sin (juce::MathConstants<double>::twoPi * f * i / rate);

            source.setSample (c, i, (float) (sample * (c == 0 ? 1.0 : 0.5)));
        }

    return source;
}
}

TEST (StemHelperRealHelper, ReturnsTheStemsTheHelperMade)
{
    RealInstallation installation;
    PlatformFolders::setProductFolderOverrideForTests (installation.folder.get());
    const auto backend = makeStemHelperBackend();
    PlatformFolders::setProductFolderOverrideForTests ({});

    juce::String reason;
    ASSERT_TRUE (backend->isAvailable (reason)) << reason;

    const auto source = bandTones();
    StemSeparationResult viaHelper;
    std::vector<int> progress;

    ASSERT_TRUE (backend->separate (source, 48000.0, viaHelper, [&] (int p) { progress.push_back (p); }, [] { return false; }))
        << static_cast<StemHelperBackend&> (*backend).getLastError();

    // The helper's progress reaches the caller up to 99; 100 comes once the stems are copied.
    ASSERT_GE (progress.size(), 4u);
    EXPECT_EQ (progress.back(), 100);
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LE (progress[i], 99);

    // The same separation in this process, by the backend the helper runs.
    DemucsBackendConfig config;
    config.runtimeFolder = juce::File (TAVIK_OPENVINO_RUNTIME_DIR);
    config.modelXmlFile = RealInstallation::modelFile ("xml");
    config.modelBinFile = RealInstallation::modelFile ("bin");
    config.numThreads = stemHelperThreadsFor (juce::SystemStats::getNumPhysicalCpus());
    DemucsOpenVinoBackend inProcess (config);
    StemSeparationResult direct;
    ASSERT_TRUE (inProcess.separate (source, 48000.0, direct, [] (int) {}, [] { return false; })) << inProcess.lastError;

    const std::pair<const juce::AudioBuffer<float>*, const juce::AudioBuffer<float>*> stems[] = {
        { &viaHelper.vocals, &direct.vocals }, { &viaHelper.drums, &direct.drums },
        { &viaHelper.bass, &direct.bass }, { &viaHelper.other, &direct.other }
    };

    EXPECT_EQ (viaHelper.sampleRate, 44100.0);

    for (const auto& [helperStem, directStem] : stems)
    {
        ASSERT_EQ (helperStem->getNumChannels(), 2);
        ASSERT_EQ (helperStem->getNumSamples(), 132300);
        ASSERT_EQ (directStem->getNumSamples(), 132300);
        EXPECT_GT (helperStem->getMagnitude (0, 0, 132300), 0.01f);   // every band holds a tone

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 132300; ++i)
                ASSERT_NEAR (helperStem->getSample (c, i), directStem->getSample (c, i), 1.0e-5f)
                    << "channel " << c << " sample " << i;
    }
}
