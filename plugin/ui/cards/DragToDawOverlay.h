#pragma once

#include "ui/context/ViewContext.h"
#include "ui/widgets/CircleIconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The card laid over the whole screen after an export the user asked to drag into the host: a
// dark panel with a hand and "Drag to DAW". Dragging from anywhere on it starts the desktop's file
// drag (XDND here) of the exported file, which the user drops into the host's arrangement or a
// folder; dropped elsewhere, the card goes, dropped back on it, it stays. The round cancel button
// under the text deletes the exported file instead, and only a file this plug-in's export wrote.
// The screen shows and hides it from DialogRequest::showDragToDaw, which the card lowers itself.
//
// Threads: the message thread.
class DragToDawOverlay : public juce::Component
{
public:
    static const juce::String dragHint, cancelHint, title, subtitle;

    explicit DragToDawOverlay (const ViewContext& context);
    ~DragToDawOverlay() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // What the completion of the desktop's drag does with where the pointer is now (in screen
    // coordinates): dropped back on the card it stays, dropped elsewhere the card goes.
    void finishDrag (juce::Point<int> pointerOnScreen);

    const juce::String& getFilePath() const noexcept { return filePath; }
    bool isDragging() const noexcept                 { return dragging; }
    CircleIconButton& getCancelButton() noexcept     { return *cancelButton; }

private:
    bool fileCanBeDragged() const;
    void cancel();
    void startFileDrag();

    ViewContext context;
    juce::String filePath;
    bool dragging = false;
    float backgroundAlpha = 0.85f;
    float titleGap = 5.0f, iconGap = 15.0f, iconSize = 40.0f, titleHeight = 28.0f, subtitleHeight = 15.0f;
    float titleKerning = 0.06f, subtitleKerning = 0.04f;
    juce::Font font;
    std::unique_ptr<juce::Drawable> icon, draggingIcon;
    std::unique_ptr<CircleIconButton> cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragToDawOverlay)
};
