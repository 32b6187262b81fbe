#pragma once

#include "TopBarSection.h"

// One page tab of the top bar: "REC" for the performance page, or a track's letter for its page.
// A track tab shows the track's name, its key and tempo and a coarse level outline of its audio.
// The bar writes the state fields from its refresh; the tab follows the pointer, asks for its page
// on a click and, on a track tab, opens the track menu on a right-click (or Ctrl-click). While
// External Record is open the tab refuses both.
//
// Threads: the message thread.
class TopBarSection::PageTabComponent : public juce::Component
{
public:
    PageTabComponent (TopBarSection& owner, int pageIndex);
    ~PageTabComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    TopBarSection& owner;
    const int pageIndex;
    const juce::String label;
    const juce::Colour colour;
    const bool isRecTab;

    bool isEmpty = false;
    float restingAlpha = 1.0f;
    bool isDisabled = false;
    bool isCurrent = false;
    bool isHovered = false;
    juce::String nameText, infoText;
    std::vector<float> levels;

private:
    void paintRecTab (juce::Graphics& g);
    void paintTrackTab (juce::Graphics& g);
    void paintLevels (juce::Graphics& g, float& available, int inner, int half);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageTabComponent)
};
