#include "support/ScopedTestEnvironment.h"
#include "support/ViewImages.h"

#include "core/SettingsManager.h"
#include "processor/PluginProcessor.h"
#include "ui/context/EditorScale.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The window a host puts the editor in, as the VST3 wrapper does: it holds the editor at the top
// left, sets the host's factor on it and, when that changes, gives it back its old size in the
// wrapper's own units, which the editor's new factor turns into other editor units.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (PluginProcessorEditor& e) : editor (e)
    {
        addAndMakeVisible (editor);
        editor.setTopLeftPosition (0, 0);
        fitToEditor();
    }

    ~HostWindow() override   { removeChildComponent (&editor); }

    void setHostScale (float scale)
    {
        const auto previous = editor.getLocalArea (this, getLocalBounds());
        editor.setScaleFactor (scale);
        editor.setBounds (previous.withPosition (0, 0));
        fitToEditor();
    }

    juce::Rectangle<int> editorArea() const   { return getLocalArea (&editor, editor.getLocalBounds()); }

private:
    void fitToEditor()   { setSize (editorArea().getWidth(), editorArea().getHeight()); }

    PluginProcessorEditor& editor;
};

class EditorHostScaleTest : public ::testing::Test
{
protected:
    std::unique_ptr<PluginProcessorEditor> openEditorAt (int storedPercent)
    {
        SettingsManager::setValue (SettingsKeys::editorScale, juce::String (storedPercent));
        processor->startupWindowOpen = false;
        return std::unique_ptr<PluginProcessorEditor> (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    }

    // The editor keeps its scale's size in its own units, is drawn at the host's factor, and its
    // root view at the window scale; the host's window is both scales' product of the canvas.
    static void expectCombined (PluginProcessorEditor& editor, const HostWindow& window, int percent, float host,
                                const std::string& name)
    {
        const auto size = EditorScale::windowSize (percent);
        EXPECT_EQ (editor.scalingManager.scalePercent, percent) << name;
        EXPECT_EQ (editor.getWidth(), size.x) << name;
        EXPECT_EQ (editor.getHeight(), size.y) << name;
        EXPECT_EQ (editor.getHostScale(), host) << name;
        EXPECT_TRUE (editor.getTransform() == juce::AffineTransform::scale (host)) << name;
        EXPECT_TRUE (editor.getRootView().getTransform() == juce::AffineTransform::scale ((float) percent / 100.0f)) << name;
        EXPECT_EQ (editor.getRootView().getBounds(), PluginInterface::canvasBounds()) << name;

        const auto product = (float) percent / 100.0f * host;
        EXPECT_NEAR (window.editorArea().getWidth(), EditorScale::designWidth * product, 1.0) << name;
        EXPECT_NEAR (window.editorArea().getHeight(), EditorScale::designHeight * product, 1.0) << name;
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};

TEST_F (EditorHostScaleTest, TheHostsFactorIsDrawnOnTopOfTheWindowScale)
{
    // Without a display every scale fits, so the stored scale is the one in use.
    for (const int percent : { 50, 100, 150, 200 })
    {
        for (const float host : { 1.0f, 1.5f, 2.0f })
        {
            const auto name = std::to_string (percent) + " % at host factor " + std::to_string (host);
            auto editor = openEditorAt (percent);
            HostWindow window (*editor);

            window.setHostScale (host);
            expectCombined (*editor, window, percent, host, name);
        }
    }
}

TEST_F (EditorHostScaleTest, AChangedHostFactorKeepsTheWindowScale)
{
    // A host moves the window between displays of different densities.
    auto editor = openEditorAt (120);
    HostWindow window (*editor);

    for (const float host : { 2.0f, 1.5f, 1.0f, 2.0f })
    {
        window.setHostScale (host);
        expectCombined (*editor, window, 120, host, "host factor " + std::to_string (host));
    }
}

TEST_F (EditorHostScaleTest, AWindowScaleChosenUnderAHostFactorKeepsTheHostFactor)
{
    auto editor = openEditorAt (100);
    HostWindow window (*editor);
    window.setHostScale (1.5f);

    editor->setStoredScale (80);
    expectCombined (*editor, window, 80, 1.5f, "80 % chosen at host factor 1.5");
}

TEST_F (EditorHostScaleTest, ReviewSheetShowsTheEditorAtAHostFactor)
{
    auto editor = openEditorAt (60);
    HostWindow window (*editor);
    window.setHostScale (1.5f);

    const auto image = paintView (window, 1.0f, juce::Colours::magenta);
    ASSERT_TRUE (writePng (image, getReviewFolder().getChildFile ("editor_host_scale_60_at_1.5.png")));

    // The editor covers the whole window: no wrapper colour shows at its far corner.
    EXPECT_FALSE (coloursNear (image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2), juce::Colours::magenta, 8));
}
}
