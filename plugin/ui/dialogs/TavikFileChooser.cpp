/*
 * Wraps the launch of a file chooser so that its box sits scaled and centred over the editor.
 * launchAsync notes the host's main window, opens the box, then finds it among the editor's
 * children to place it. When the chooser finishes, the host window's restore is scheduled before
 * the caller's callback runs.
 */
#include "TavikFileChooser.h"

#include "platform/linux/HostMainWindowKeeper.h"

namespace
{
    constexpr int boxWidth = 600, boxHeight = 500;
}

// A scale of zero or less becomes 1, because placeOverEditor() divides by it.
TavikFileChooser::TavikFileChooser (const juce::String& boxTitle, const juce::File& initialFileOrFolder, const juce::String& patterns,
                                    juce::Component& editorComponent, float uiScale)
    : juce::FileChooser (boxTitle, initialFileOrFolder, patterns, false, false, &editorComponent),
      editor (&editorComponent),
      scale (uiScale > 0.0f ? uiScale : 1.0f)
{
}

void TavikFileChooser::launchAsync (int flags, std::function<void (const juce::FileChooser&)> callback)
{
    jassert (callback != nullptr);
    // Captured before the box opens, and held by value in the lambda until the chooser finishes.
    auto* hostWindow = HostMainWindowKeeper::captureHostMainWindow();

    juce::FileChooser::launchAsync (flags, [hostWindow, callback] (const juce::FileChooser& chooser)
    {
        if (hostWindow != nullptr)
            HostMainWindowKeeper::scheduleHostMainWindowRestore (hostWindow);

        callback (chooser);
    });

    // Must follow the launch, since the box to be placed does not exist before it.
    placeOverEditor();
}

juce::FileChooserDialogBox* TavikFileChooser::findBox() const
{
    // The weak pointer turns null when the editor is deleted while the chooser still exists.
    if (editor == nullptr)
        return nullptr;

    // Searches from the topmost child downwards, so the box in front is found first.
    for (int i = editor->getNumChildComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (editor->getChildComponent (i)))
            return box;

    return nullptr;
}

void TavikFileChooser::placeOverEditor()
{
    auto* box = findBox();

    if (box == nullptr)
        return;

    // The box is laid out in the editor's design units and drawn at its scale, centred on it.
    const auto area = editor->getLocalBounds().toFloat() / scale;
    // Leaves 12 units free on either side in a small editor: one 900 wide at scale 1.5 is 600
    // units, so the box gets 576.
    const auto w = juce::jmin (boxWidth, (int) area.getWidth() - 24);
    const auto h = juce::jmin (boxHeight, (int) area.getHeight() - 24);
    box->setTransform (juce::AffineTransform::scale (scale));
    box->setBounds (juce::Rectangle<int> (w, h).withCentre (area.getCentre().toInt()));
    box->setAlwaysOnTop (true);
    box->toFront (true);

    // The file name box takes the keys, so a path can be typed (or pasted) at once.
    if (auto* browser = findBrowser (*box))
        for (auto* child : browser->getChildren())
            if (auto* nameBox = dynamic_cast<juce::TextEditor*> (child))
                return nameBox->grabKeyboardFocus();
}

// Depth-first search that tests the component itself before its children; null when the subtree
// holds no browser.
juce::FileBrowserComponent* TavikFileChooser::findBrowser (juce::Component& c)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&c))
        return browser;

    for (auto* child : c.getChildren())
        if (auto* browser = findBrowser (*child))
            return browser;

    return nullptr;
}
