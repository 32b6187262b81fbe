#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The screen's drop layer below the top bar. Three looks: nothing; the drop message over an empty
// track (it then takes clicks, which open the file chooser, and takes drags itself); the drop icon
// over a dimmed screen while an accepted drag is over it. Message thread only.
class DragDropOverlay : public juce::Component,
                        public juce::FileDragAndDropTarget
{
public:
    DragDropOverlay();
    ~DragDropOverlay() override;

    void setDragActive (bool active);
    void setHintVisible (bool visible);

    bool isDragActive() const noexcept  { return dragActive; }
    bool isHintVisible() const noexcept { return hintVisible; }

    std::function<void()> onClick;
    std::function<void (const juce::StringArray& files, int x, int y)> onFilesDropped;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void applyInteraction();

    std::unique_ptr<juce::Drawable> dropIcon;
    std::unique_ptr<juce::Drawable> idleHint;
    bool dragActive = false;
    bool hintVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragDropOverlay)
};
