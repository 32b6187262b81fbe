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
    EXPECT_TRUE (made.output.contains ("the converted model computes what the checkpoint computes")) << made.output;

    // The two files, under their own names: nothing of their temporary names is left.
    EXPECT_EQ (modelFolderNames (product), juce::StringArray ({ "htdemucs_fwd.bin", "htdemucs_fwd.xml" }));

    PlatformFolders::setProductFolderOverrideForTests (product.get());
    const auto backend = makeStemHelperBackend();
    PlatformFolders::setProductFolderOverrideForTests ({});

    juce::String reason;
    ASSERT_TRUE (backend->isAvailable (reason)) << reason;

    // 24 s: five segments of the model's 7.8 s, the last one short. A 48 kHz mix reaches the model
    // through the helper's resampler and through Demucs' own (julius'); the two agree where the
    // mix has its content, so the stems differ by little more than the runtimes do.
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> mix;
        double rate;
        float tolerance;   // of each stem's peak
    } rows[] = {
        { "44.1 kHz", StemModelKit::makeMix (24 * 44100), 44100.0, 1.0e-4f },
        { "48 kHz", StemModelKit::makeBandLimitedMix (24 * 48000, 48000.0), 48000.0, 1.0e-3f },
    };

    const auto threads = stemHelperThreadsFor (juce::SystemStats::getNumPhysicalCpus());
    StemModelKit::DemucsSeparation demucs;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        demucs = StemModelKit::separateWithDemucs (row.mix, seed, threads, product, row.rate);
        ASSERT_TRUE (demucs.run.succeeded) << demucs.run.output;

        StemSeparationResult stems;
        ASSERT_TRUE (backend->separate (row.mix, row.rate, stems, [] (int) {}, [] { return false; }))
            << static_cast<const StemHelperBackend&> (*backend).getLastError();
        EXPECT_TRUE (juce::approximatelyEqual (stems.sampleRate, StemModelKit::sampleRate));

        const std::pair<const char*, const juce::AudioBuffer<float>*> helperStems[] = {
            { "vocals", &stems.vocals }, { "drums", &stems.drums }, { "bass", &stems.bass }, { "other", &stems.other }
        };

        for (size_t s = 0; s < 4; ++s)
        {
            const auto& [name, stem] = helperStems[s];
            ASSERT_EQ (stem->getNumChannels(), 2) << name;
            ASSERT_EQ (stem->getNumSamples(), demucs.stems[s].getNumSamples()) << name;
            ASSERT_EQ ((juce::int64) stem->getNumSamples(), stemFramesFor (row.mix.getNumSamples(), row.rate)) << name;

            const auto deviation = StemModelKit::deviation (*stem, demucs.stems[s]);
            EXPECT_GT (deviation.peak, 0.0f) << name;
            EXPECT_LE (deviation.largest, row.tolerance * deviation.peak)
                << name << ": largest difference " << deviation.largest << " against a peak of " << deviation.peak;
            std::cout << row.name << ", " << name << ": largest difference " << deviation.largest / deviation.peak
                      << " of the peak " << deviation.peak << std::endl;
        }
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

    // A file that names a class besides weights, and weights with one missing, one of another
    // shape and one htdemucs has no place for. Two that name os.system, the classic payload (the
    // restricted reader blocks its module): alone, and planted in a Demucs package's training
    // arguments. What they would run only creates a file, so a read that ran it shows.
    const auto namesAClass = product.get().getChildFile ("names-a-class.th");
    const auto misfitting = product.get().getChildFile ("misfitting.th");
    const auto payload = product.get().getChildFile ("payload.th");
    const auto plantedPackage = product.get().getChildFile ("planted-package.th");
    const auto ran = product.get().getChildFile ("payload-ran");
    const auto written = StemModelKit::runPython (R"(
import argparse, os, torch, stem_model
from demucs.htdemucs import HTDemucs
torch.save(argparse.Namespace(anything=1), sys.argv[1])
weights = stem_model.random_model(0).state_dict()
torch.save({"klass": HTDemucs, "args": (), "kwargs": dict(stem_model.RELEASED_HTDEMUCS), "state": dict(weights)}, sys.argv[5])
names = list(weights)
del weights[names[0]]
weights[names[1]] = torch.zeros(3)
weights["extra.weight"] = torch.zeros(2)
torch.save(weights, sys.argv[2])

class Payload:
    def __reduce__(self):
        return (os.system, ("touch " + sys.argv[6],))

torch.save(Payload(), sys.argv[3])
package = torch.load(sys.argv[5], weights_only=False)
package["training_args"] = Payload()
torch.save(package, sys.argv[4])
os.remove(sys.argv[5])
print(names[0], names[1])
)", { namesAClass.getFullPathName(), misfitting.getFullPathName(), payload.getFullPathName(), plantedPackage.getFullPathName(),
      product.get().getChildFile ("package.th").getFullPathName(), ran.getFullPathName() });
    ASSERT_TRUE (written.succeeded) << written.output;
    const auto names = juce::StringArray::fromTokens (written.output.trim().fromLastOccurrenceOf ("\n", false, false), false);
    ASSERT_EQ (names.size(), 2) << written.output;

    const struct
    {
        const char* name;
        juce::StringArray arguments;
        juce::StringArray reasons;
    } cases[] = {
        { "missing file", { "--checkpoint", product.get().getChildFile ("missing.th").getFullPathName() }, { "no checkpoint file at" } },
        { "text file", { "--checkpoint", notes.getFullPathName() }, { "could not be read as a checkpoint" } },
        { "a file that names a class", { "--checkpoint", namesAClass.getFullPathName() },
          { "holds more than weights and Demucs' model class (Unsupported global: GLOBAL argparse.Namespace",
            "give --trust-checkpoint to read it anyway" } },
        { "the same file, trusted", { "--checkpoint", namesAClass.getFullPathName(), "--trust-checkpoint" },
          { "reading it with Python's full unpickler", "is not a Demucs checkpoint" } },
        { "a pickle that names os.system", { "--checkpoint", payload.getFullPathName() },
          { "holds more than weights and Demucs' model class (Trying to load unsupported GLOBAL posix.system whose module posix is blocked)",
            "give --trust-checkpoint to read it anyway" } },
        { "a Demucs package with os.system planted in its training arguments", { "--checkpoint", plantedPackage.getFullPathName() },
          { "holds more than weights and Demucs' model class (Trying to load unsupported GLOBAL posix.system whose module posix is blocked)",
            "give --trust-checkpoint to read it anyway" } },
        { "weights that do not fit", { "--checkpoint", misfitting.getFullPathName() },
          { "holds weights that do not fit htdemucs: missing " + names[0] + "; not in htdemucs extra.weight; of another shape "
            + names[1] + " (3 where htdemucs has " } },
    };

    for (const auto& c : cases)
    {
        const auto made = StemModelKit::makeModel (product, c.arguments);
        EXPECT_FALSE (made.succeeded) << c.name;
        for (const auto& reason : c.reasons)
            EXPECT_TRUE (made.output.contains (reason)) << c.name << ": " << made.output;
        if (! c.arguments.contains ("--trust-checkpoint"))
        {
            EXPECT_FALSE (made.output.contains ("weights_only")) << c.name << ": torch's advice is passed on: " << made.output;
        }
        EXPECT_FALSE (ran.exists()) << c.name << ": the payload ran";
        EXPECT_EQ (installed.loadFileAsString(), "the model installed before") << c.name;
        EXPECT_EQ (modelFolderNames (product), juce::StringArray ({ "htdemucs_fwd.xml" })) << c.name;
    }
}

// The install check compares the converted model with the checkpoint's own forward: a model
// converted from other weights than the checkpoint's is refused, the same model is taken.
TEST (StemModel, TheInstallCheckRefusesAModelThatComputesOtherStems)
{
    StemModelKit::ModelProductFolder product;
    const auto checked = StemModelKit::runPython (R"(
import stem_model
converted = stem_model.random_model(7)
stem_model.convert(converted, sys.argv[1])
print("same:", stem_model.check_conversion(converted, sys.argv[1]))
try:
    stem_model.check_conversion(stem_model.random_model(8), sys.argv[1])
    print("other: taken")
except stem_model.ModelError as error:
    print("other:", error)
)", { product.getMlFolder().getFullPathName() });
    ASSERT_TRUE (checked.succeeded) << checked.output;
    EXPECT_TRUE (checked.output.contains ("same: ")) << checked.output;
    EXPECT_TRUE (checked.output.contains ("other: the converted model does not compute what the checkpoint computes")) << checked.output;
}
