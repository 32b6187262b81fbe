#pragma once

#include "TrackHeaderSection.h"

// The track's name at the left end of the header, in peach while the pointer is over it. A press
// opens the header's rename input over it. Its text is written only by the header's poll.
//
// Threads: the message thread.
class TrackHeaderSection::NameLabel : public juce::Component
{
public:
    explicit NameLabel (TrackHeaderSection& owner);
    ~NameLabel() override;

    // Replaces the shown name; repaints only when it changed.
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    bool isHovered() const noexcept { return hovered; }
    void clearHover();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    TrackHeaderSection& owner;
    juce::String text;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameLabel)
};
