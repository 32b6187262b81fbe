// The stem model as a producer makes it with scripts/make-stem-model.sh, from Demucs' htdemucs with
// seeded random weights (no weights to download), installed in a private product folder beside the
// real stem helper and runtime, and separating through the plug-in's stem client as Demucs' own
// apply_model separates with the same model.

#include "StemModelKit.h"

#include "platform/linux/PlatformFolders.h"
#include "stems/StemHelperBackend.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace StemSeparation;

namespace
{
constexpr int seed = 7;

// What the product folder's model folder holds, hidden files included: the names, sorted.
juce::StringArray modelFolderNames (const StemProductFolder& product)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (product.getMlFolder(), false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}
}

TEST (StemModel, SeparatesThroughTheHelperAsDemucsDoes)
{
    StemModelKit::ModelProductFolder product;
    const auto made = StemModelKit::makeModel (product, { "--random-weights", "--seed", juce::String (seed) });
    ASSERT_TRUE (made.succeeded) << made.output;

    // The two files, under their own names: nothing of their temporary names is left.
    EXPECT_EQ (modelFolderNames (product), juce::StringArray ({ "htdemucs_fwd.bin", "htdemucs_fwd.xml" }));

    // 24 s: five segments of the model's 7.8 s, the last one short.
    const auto mix = StemModelKit::makeMix (24 * (int) StemModelKit::sampleRate);
    const auto threads = stemHelperThreadsFor (juce::SystemStats::getNumPhysicalCpus());
    const auto demucs = StemModelKit::separateWithDemucs (mix, seed, threads, product);
    ASSERT_TRUE (demucs.run.succeeded) << demucs.run.output;

    PlatformFolders::setProductFolderOverrideForTests (product.get());
    const auto backend = makeStemHelperBackend();
    PlatformFolders::setProductFolderOverrideForTests ({});

    juce::String reason;
    ASSERT_TRUE (backend->isAvailable (reason)) << reason;

    StemSeparationResult stems;
    ASSERT_TRUE (backend->separate (mix, StemModelKit::sampleRate, stems, [] (int) {}, [] { return false; }))
        << static_cast<const StemHelperBackend&> (*backend).getLastError();

    const std::pair<const char*, const juce::AudioBuffer<float>*> helperStems[] = {
        { "vocals", &stems.vocals }, { "drums", &stems.drums }, { "bass", &stems.bass }, { "other", &stems.other }
    };

    for (size_t s = 0; s < 4; ++s)
    {
        const auto& [name, stem] = helperStems[s];
        ASSERT_EQ (stem->getNumChannels(), 2) << name;
        ASSERT_EQ (stem->getNumSamples(), mix.getNumSamples()) << name;

        const auto deviation = StemModelKit::deviation (*stem, demucs.stems[s]);
        EXPECT_GT (deviation.peak, 0.0f) << name;
        EXPECT_LE (deviation.largest, 1.0e-4f * deviation.peak)
            << name << ": largest difference " << deviation.largest << " against a peak of " << deviation.peak;
        std::cout << name << ": largest difference " << deviation.largest / deviation.peak << " of the peak "
                  << deviation.peak << std::endl;
    }

    // The stem identity names the model by the files that were written.
    const auto identity = backend->getIdentity();
    EXPECT_EQ (identity.modelId, "demucs_htdemucs_v4_openvino");
    EXPECT_EQ (identity.modelDigest1, demucs.digest1);
    EXPECT_EQ (identity.modelDigest2, demucs.digest2);
}

// A checkpoint the maker cannot use ends the run with the reason, and the installed model stays.
TEST (StemModel, RefusesWhatIsNoCheckpointAndKeepsTheInstalledModel)
{
    StemModelKit::ModelProductFolder product;
    const auto installed = product.getMlFolder().getChildFile ("htdemucs_fwd.xml");
    ASSERT_TRUE (installed.replaceWithText ("the model installed before"));

    const auto notes = product.get().getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a checkpoint"));

    const struct
    {
        const char* name;
        juce::String checkpoint;
        const char* reason;
    } cases[] = {
        { "missing file", product.get().getChildFile ("missing.th").getFullPathName(), "no checkpoint file at" },
        { "text file", notes.getFullPathName(), "could not be read as a checkpoint" },
    };

    for (const auto& c : cases)
    {
        const auto made = StemModelKit::makeModel (product, { "--checkpoint", c.checkpoint });
        EXPECT_FALSE (made.succeeded) << c.name;
        EXPECT_TRUE (made.output.contains (c.reason)) << c.name << ": " << made.output;
        EXPECT_EQ (installed.loadFileAsString(), "the model installed before") << c.name;
        EXPECT_EQ (modelFolderNames (product), juce::StringArray ({ "htdemucs_fwd.xml" })) << c.name;
    }
}
