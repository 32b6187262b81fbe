// What a producer is told when stems cannot be made, through the processor with the real stem
// helper and runtime in a private product folder: each trouble with the model or the runtime has
// its own words on the pill, in the hint and in the diagnostics report; a model copied in while the
// processor runs is found at the next click.

#include "StemProcessorTest.h"

#include "processor/DebugInfoReport.h"
#include "support/ProcessorViewContext.h"
#include "ui/header/StemStatusText.h"
#include "ui/header/TrackStemState.h"

#include <set>

namespace
{
class StemFailureTest : public StemProcessorTest
{
protected:
    // What the header says of track 0 now: the pill's text and its hint (StemStatusText).
    juce::String pillHint() { return StemStatusText::forStem (TrackStemState::read (*processor, *processor, 0), 0, 0); }

    void replaceLink (const juce::File& place, const juce::File& with)
    {
        place.deleteFile();
        with.createSymbolicLink (place, true);
    }

    juce::File testModel (const juce::String& file) { return juce::File (TAVIK_STEM_TEST_MODELS_DIR).getChildFile (file); }
    juce::File modelFile (const char* extension) { return installation.ml.getChildFile (juce::String ("htdemucs_fwd.") + extension); }
    juce::File runtimeFile() { return installation.openVino.getChildFile ("libopenvino_c.so.2460"); }
};
}

TEST_F (StemFailureTest, EachTroubleWithTheModelOrTheRuntimeHasItsOwnText)
{
    using Kind = StemFailure::Kind;
    const auto ml = installation.ml.getFullPathName();
    const auto runtime = installation.openVino.getFullPathName();

    // Each row breaks the installation after the processor found it whole, as a producer's
    // mishandling of the files would; the separation the producer asks for then fails.
    const struct { const char* name; std::function<void()> breakIt; Kind kind; juce::String reason; } rows[] = {
        { "model missing", [&] { modelFile ("bin").deleteFile(); },
          Kind::modelMissing, "the Demucs model file htdemucs_fwd.bin is missing or empty in " + ml },
        { "weights cut short", [&]
          {
              juce::MemoryBlock weights;
              testModel ("band_split_short.bin").loadFileAsData (weights);
              modelFile ("bin").deleteFile();
              modelFile ("bin").replaceWithData (weights.getData(), weights.getSize() / 2);
          },
          Kind::modelUnreadable, "the model in " + ml + " does not load: htdemucs_fwd.bin holds " },
        { "description not XML", [&] { modelFile ("xml").deleteFile(); modelFile ("xml").replaceWithText ("not a model"); },
          Kind::modelUnreadable, "the model in " + ml + " does not load: htdemucs_fwd.xml is not XML" },
        { "three sources", [&] { installation.installModel ("three_sources"); },
          Kind::modelWrongShape, "the model in " + ml + " is not one stem separation can use: it has 3 sources where 4 are needed" },
        { "sizes not fixed", [&] { installation.installModel ("dynamic_shapes"); },
          Kind::modelShapeNotFixed, "the model in " + ml + " was exported without fixed input sizes" },
        { "runtime missing", [&] { runtimeFile().deleteFile(); },
          Kind::runtimeMissing, "the inference runtime is not installed in " + runtime },
        { "runtime not a library", [&] { runtimeFile().deleteFile(); runtimeFile().replaceWithText ("not a library"); },
          Kind::runtimeMissing, "the inference runtime in " + runtime + " does not load (dlopen failed" },
    };

    ASSERT_TRUE (processor->stemEngineAvailable.load());
    importTones();
    processor->tracks[0].stemMode.stemMode = 4;
    std::set<juce::String> hints;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        row.breakIt();
        const auto failures = processor->jobs.stemFailureCount[0].load();
        engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
        ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsFailed && processor->jobs.stemFailureCount[0].load() > failures; }))
            << "status " << stemStatus();

        const auto failure = processor->jobs.stemFailures[0].get();
        EXPECT_EQ (failure.kind, row.kind);
        EXPECT_TRUE (failure.reason.startsWith (row.reason)) << failure.reason;
        EXPECT_TRUE (failure.detail.isNotEmpty());

        // The pill and its hint say it in words; the report carries the helper's own text too.
        const auto hint = pillHint();
        EXPECT_EQ (hint, "Separation failed: " + failure.reason
                         + ". Full playback is unaffected. Click to put this away, then click a stem to try again.");
        hints.insert (hint);
        EXPECT_TRUE (buildDebugInfoReport (*processor).contains ("\nStem Track 1 Failure: ")) << "no failure line in the report";

        // The installation whole again.
        installation.installModel ("band_split_short");
        replaceLink (runtimeFile(), juce::File (TAVIK_OPENVINO_RUNTIME_DIR).getChildFile ("libopenvino_c.so.2460"));
    }

    EXPECT_EQ (hints.size(), std::size (rows)) << "two troubles read the same";

    // Whole again, it separates.
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    EXPECT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4; }));
}

TEST_F (StemFailureTest, AModelCopiedInWhileTheProcessorRunsSeparatesAtTheNextClick)
{
    // The plug-in starts without the model.
    modelFile ("xml").deleteFile();
    modelFile ("bin").deleteFile();
    processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (sessionRate, blockSize);
    ASSERT_FALSE (processor->stemEngineAvailable.load());

    ProcessorViewContext view (*processor);
    processor->activePage = 1;
    importTones();

    // The hint names the file and where it is looked for.
    view.commands.stems.refreshAvailability();
    const auto unavailable = StemStatusText::forStem (TrackStemState::read (*processor, *processor, 0), 0, 4);
    EXPECT_TRUE (unavailable.startsWith ("Stem separation unavailable: the Demucs model file htdemucs_fwd.xml is missing or empty in "
                                         + installation.ml.getFullPathName() + ".")) << unavailable;
    EXPECT_TRUE (unavailable.contains ("no restart is needed")) << unavailable;

    // A click while it is missing changes nothing.
    view.commands.stems.selectSoloStem (4);
    EXPECT_EQ (processor->tracks[0].stemMode.stemMode.load(), 0);

    // Copied in; the next click separates.
    installation.installModel ("band_split_short");
    view.commands.stems.selectSoloStem (4);
    EXPECT_TRUE (processor->stemEngineAvailable.load());
    EXPECT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4; }))
        << "status " << stemStatus();
}
