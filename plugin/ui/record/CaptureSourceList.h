#pragma once

#include "ui/widgets/FontOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CaptureCompanionClient;

// The External Record panel's application rows: icon, name, "PLAYING" for an application that
// sounds, the selection. A click asks the helper to select the row's application; the helper's
// answer, not the click, moves the selection.
class CaptureSourceList final : public juce::Component
{
public:
    static constexpr int rowHeight = 34;

    // clientToShow: the client whose applications are shown, asked each time (null shows none).
    CaptureSourceList (FontOptions font, std::function<CaptureCompanionClient*()> clientToShow);

    int getRowCount() const;
    int getHoveredRow() const noexcept   { return hoveredRow; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    int rowAt (int y) const;

    const FontOptions font;
    const std::function<CaptureCompanionClient*()> client;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureSourceList)
};
