#include "StandaloneTestReport.h"

#include "SilentClock.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/Infobar.h"

#include <juce_audio_utils/juce_audio_utils.h>
// The framework's Standalone window, which needs the audio utilities above it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

std::unique_ptr<StandaloneTestReport> StandaloneTestReport::createIfRequested ([[maybe_unused]] juce::StandalonePluginHolder& holder,
                                                                               [[maybe_unused]] const SilentClock& clock)
{
#if TAVIK_TEST_HOOKS
    const auto path = juce::SystemStats::getEnvironmentVariable ("TAVIK_TEST_STANDALONE_REPORT", {});

    if (juce::File::isAbsolutePath (path))
        return std::make_unique<StandaloneTestReport> (holder, clock, juce::File (path));
#endif
    return nullptr;
}

StandaloneTestReport::StandaloneTestReport (juce::StandalonePluginHolder& holderToReport, const SilentClock& clockToReport,
                                            const juce::File& file)
    : holder (holderToReport), clock (clockToReport), target (file)
{
    startTimer (200);
}

StandaloneTestReport::~StandaloneTestReport()
{
    stopTimer();
}

void StandaloneTestReport::timerCallback()
{
    target.replaceWithText (describe(), false, false, "\n");
}

juce::String StandaloneTestReport::describe() const
{
    auto& processor = dynamic_cast<PluginProcessor&> (*holder.processor);
    auto* device = holder.deviceManager.getCurrentAudioDevice();
    const auto& chops = processor.tracks[0].chopPoints.get();
    const auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };

    return "noAudioOutput=" + flag (processor.noAudioOutput.load()) + "\n"
         + "clockRunning=" + flag (clock.isRunning()) + "\n"
         + "device=" + (device != nullptr ? device->getTypeName() + "/" + device->getName() : juce::String()) + "\n"
         + "track1Imported=" + flag (processor.engine->tracks[0].audioGeneration.load() > 0 && ! processor.jobs.importRunning.load()) + "\n"
         + "track1Chopped=" + flag (chops.analysisValid && chops.numRealTransients > 0 && ! processor.jobs.chopAnalysisRunning.load()) + "\n"
         + "projectsCard=" + flag (processor.projects.cardRequested.load()) + "\n"
         + "infobar=" + informationBarText() + "\n"
         + "importChooserOpen=" + flag (isImportChooserOpen()) + "\n";
}

bool StandaloneTestReport::isImportChooserOpen() const
{
    // The chooser is a box inside the editor, not a window of its own.
    if (auto* editor = holder.processor->getActiveEditor())
        for (auto* child : editor->getChildren())
            if (dynamic_cast<juce::FileChooserDialogBox*> (child) != nullptr && child->isVisible())
                return true;

    return false;
}

juce::String StandaloneTestReport::informationBarText() const
{
    auto* editor = holder.processor->getActiveEditor();

    if (editor == nullptr)
        return {};

    std::function<Infobar* (juce::Component&)> find = [&find] (juce::Component& c) -> Infobar*
    {
        if (auto* bar = dynamic_cast<Infobar*> (&c))
            return bar;

        for (auto* child : c.getChildren())
            if (auto* bar = find (*child))
                return bar;

        return nullptr;
    };

    auto* bar = find (*editor);
    return bar != nullptr ? bar->getShownText() : juce::String();
}
