#pragma once

#include "ui/widgets/OpaqueBackdrop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The backdrop behind every section of the main screen: black, the tiled background picture, a
// dark band along the top that fades out downwards, and a one-pixel rule at y = 67 that is brightest
// in the middle. Nothing in it depends on the session, so it is drawn once per size and cached.
// The views that keep an opaque picture over it (the waveform) paint their area of it themselves.
class BackgroundSection : public juce::Component,
                          public OpaqueBackdrop
{
public:
    static constexpr int ruleY = 67;

    BackgroundSection();
    ~BackgroundSection() override;

    void paint (juce::Graphics& g) override;
    void resized() override { lookChanged(); }
    void paintBehind (juce::Graphics& g, const juce::Component& view) override;

    // Tests replace the picture (a null image stands for one that failed to decode).
    void setBackgroundImage (juce::Image image);

private:
    std::unique_ptr<juce::Drawable> fadedRectangle;
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundSection)
};
