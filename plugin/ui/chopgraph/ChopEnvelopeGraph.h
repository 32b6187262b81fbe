#pragma once

#include "ChopGraphView.h"

// The envelope of the saved chop open in the chop edit panel: the chop's waveform faint and shaped
// by its envelope, the envelope's outline mirrored about the centre line, the attack, decay and
// sustain, and release handles, and below the plot a strip with the fade-out ramp and its handle.
// The release of a drag that changed the envelope is one undo step ("Chop Envelope Edit"); the
// model is not written during a drag.
//
// Threads: the message thread.
class ChopEnvelopeGraph : public ChopGraphView
{
public:
    static constexpr float inset = 6.0f;
    static constexpr float fadeStripHeight = 14.0f;

    explicit ChopEnvelopeGraph (const ViewContext& context, UiClock& clock = UiClock::system());

    void showSavedChop (int track, int savedChopIndex);

    // The handle under a point (3 anywhere in the fade strip), -1 for none; its centre.
    int findHandleAt (juce::Point<float> p) const noexcept;
    juce::Point<float> getHandlePosition (int handle) const noexcept;

    const ChopEnvelopeParameters& getEnvelope() const noexcept   { return envelope; }
    float getChopSeconds() const noexcept                        { return chop.seconds; }
    int getDragHandle() const noexcept                           { return dragHandle; }
    int getHoverHandle() const noexcept                          { return hoverHandle; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    juce::Rectangle<float> plot() const noexcept override;
    bool isDragging() const noexcept override   { return dragHandle >= 0; }
    void reload() override;
    void updateReadout() override;
    void paintContent (juce::Graphics& g) override;

    float xOf (float seconds) const noexcept;
    float yOf (float level) const noexcept;

    void load();
    void setHover (int handle);
    juce::String readoutText (int handle) const;
    void updateHintText() override;
    void finishDrag (juce::Point<float> position) override;
    void paintOutline (juce::Graphics& g, juce::Colour ink);
    void paintFadeStrip (juce::Graphics& g, juce::Colour ink);

    ChopEnvelopeParameters envelope;
    ChopEnvelopeParameters dragStartEnvelope;
    int dragHandle = -1;
    float dragStartValue = 0.0f;
    juce::Point<float> dragStartPosition;
    int hoverHandle = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEnvelopeGraph)
};
