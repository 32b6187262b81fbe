#include "StandaloneTestReport.h"

#include "SilentClock.h"

#include "processor/PluginProcessor.h"
#include "commands/ChopPointQueries.h"
#include "ui/context/ViewTick.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/Infobar.h"
#include "ui/waveform/WaveformComponent.h"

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
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TAVIK_TEST_STANDALONE_PICTURES", {});

    if (juce::File::isAbsolutePath (folder))
        pictures = juce::File (folder);

    startTimer (50);
}

StandaloneTestReport::~StandaloneTestReport()
{
    stopTimer();
}

void StandaloneTestReport::timerCallback()
{
    target.replaceWithText (describe() + describeWaveform(), false, false, "\n");
}

juce::String StandaloneTestReport::describe() const
{
    auto& processor = dynamic_cast<PluginProcessor&> (*holder.processor);
    auto* device = holder.deviceManager.getCurrentAudioDevice();
    const auto& chops = processor.tracks[0].chopPoints.get();
    const auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };
    const auto* nameBox = focusedChooserNameBox();

    return "noAudioOutput=" + flag (processor.noAudioOutput.load()) + "\n"
         + "clockRunning=" + flag (clock.isRunning()) + "\n"
         + "device=" + (device != nullptr ? device->getTypeName() + "/" + device->getName() : juce::String()) + "\n"
         + "deviceType=" + holder.deviceManager.getCurrentAudioDeviceType() + "\n"
         + "track1Imported=" + flag (processor.engine->trackAudioGeneration (0) > 0 && ! processor.jobs.importRunning.load()) + "\n"
         + "track1Chopped=" + flag (chops.analysisValid && chops.numRealTransients > 0 && ! processor.jobs.chopAnalysisRunning.load()) + "\n"
         + "projectsCard=" + flag (processor.projects.cardRequested.load()) + "\n"
         + "infobar=" + informationBarText() + "\n"
         + "importChooserOpen=" + flag (isImportChooserOpen()) + "\n"
         + "importChooserFocus=" + flag (nameBox != nullptr) + "\n"
         + "importChooserName=" + (nameBox != nullptr ? nameBox->getText() : juce::String()) + "\n";
}

const juce::TextEditor* StandaloneTestReport::focusedChooserNameBox()
{
    // The framework's own view of the focus only: asking the X server (the peer's isFocused) would
    // leave the events that came before its answer unread in the client library's queue, as any
    // round trip on the windows' connection does. The test asks the server itself.
    auto* box = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    return box != nullptr && box->findParentComponentOfClass<juce::FileBrowserComponent>() != nullptr ? box : nullptr;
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

namespace
{
    template <typename View>
    View* findView (juce::Component& c)
    {
        if (auto* view = dynamic_cast<View*> (&c))
            return view;

        for (auto* child : c.getChildren())
            if (auto* view = findView<View> (*child))
                return view;

        return nullptr;
    }
}

juce::String StandaloneTestReport::describeWaveform()
{
    auto& processor = dynamic_cast<PluginProcessor&> (*holder.processor);
    auto* editor = holder.processor->getActiveEditor();
    auto* screen = editor != nullptr ? findView<RealtimeScreen> (*editor) : nullptr;

    if (screen == nullptr)
        return {};

    auto& waveform = screen->getWaveform (0);
    auto& stack = waveform.getRenderStack();

    // The markers shown are the analysis's chop points of the track.
    const auto points = getActiveChopPoints (processor, 0, false);
    auto matches = ! points.empty() && points.size() == waveform.getMarkers().size();

    for (size_t i = 0; matches && i < points.size(); ++i)
        matches = std::abs (waveform.getMarkers()[i].position - (float) (points[i].positionPercent / 100.0)) < 1.0e-6f;

    const auto& spans = stack.getHighlight().getPlayingSpans();
    const auto playing = std::find_if (spans.begin(), spans.end(), [] (const ColumnSpan& span) { return span.isValid(); });

    if (playing != spans.end())
    {
        progressColumnsSeen.insert (playing->last);

        // Painted once the progress was seen moving: the two pictures hold the message thread for a
        // second or more on a busy machine, and painted at the first sight they left the progress
        // of the chop that was playing then unseen.
        if (! picturesPainted && pictures != juce::File() && progressColumnsSeen.size() >= progressColumnsBeforePictures)
            paintPictures (*screen);
    }

    // Shown as the views count it: the framework's isShowing asks the X server whether the window
    // is minimised, a round trip that leaves the input before its answer unread (twenty a second
    // here, enough to hold back the pointer's leave the test waits for).
    return "waveformShown=" + juce::String (ViewTick::isShown (waveform) && stack.getColumnCount() > 0 ? 1 : 0) + "\n"
         + "waveformMarkers=" + juce::String ((int) waveform.getMarkers().size()) + "\n"
         + "waveformMarkersMatch=" + juce::String (matches ? 1 : 0) + "\n"
         + "waveformProgressColumns=" + juce::String ((int) progressColumnsSeen.size()) + "\n"
         + "waveformPictures=" + juce::String (picturesPainted ? 1 : 0) + "\n";
}

void StandaloneTestReport::paintPictures (juce::Component& screen)
{
    pictures.createDirectory();

    for (auto scale : { 1, 2 })
    {
        const auto image = screen.createComponentSnapshot (screen.getLocalBounds(), true, (float) scale);
        juce::FileOutputStream out (pictures.getChildFile ("track-page-" + juce::String (scale * 100) + ".png"));

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }

    picturesPainted = true;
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
