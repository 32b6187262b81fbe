#pragma once

#include "ChopGraphChop.h"
#include "ChopGraphContentLayer.h"
#include "ChopGraphHoverLayer.h"
#include "ChopGraphPlayheadLayer.h"
#include "ChopPeaksCache.h"

#include "ui/context/ViewContext.h"
#include "ui/widgets/UiClock.h"

// The envelope of the saved chop open in the chop edit panel: the chop's waveform faint and shaped
// by its envelope, the envelope's outline mirrored about the centre line, the attack, decay and
// sustain, and release handles, and below the plot a strip with the fade-out ramp and its handle.
// The release of a drag that changed the envelope is one undo step ("Chop Envelope Edit"); the
// model is not written during a drag.
//
// Refreshes on the tick at 30 Hz while shown, as the automation graph does.
//
// Threads: the message thread.
class ChopEnvelopeGraph : public juce::Component
{
public:
    static constexpr int refreshHz = 30;
    static constexpr float inset = 6.0f;
    static constexpr float fadeStripHeight = 14.0f;

    explicit ChopEnvelopeGraph (const ViewContext& context, UiClock& clock = UiClock::system());
    ~ChopEnvelopeGraph() override;

    void showSavedChop (int track, int savedChopIndex);

    // The tick's refresh.
    void refresh();

    // The handle under a point (3 anywhere in the fade strip), -1 for none; its centre.
    int findHandleAt (juce::Point<float> p) const noexcept;
    juce::Point<float> getHandlePosition (int handle) const noexcept;

    const SavedChopEnvelope& getEnvelope() const noexcept   { return envelope; }
    float getChopSeconds() const noexcept                   { return chop.seconds; }
    int getDragHandle() const noexcept                      { return dragHandle; }
    int getHoverHandle() const noexcept                     { return hoverHandle; }
    const ChopPeaksCache& getPeaks() const noexcept         { return peaks; }
    const ChopGraphHoverLayer& getHoverLayer() const        { return hoverLayer; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    float plotWidth() const noexcept;
    float plotHeight() const noexcept;
    float xOf (float seconds) const noexcept;
    float yOf (float level) const noexcept;

    void load();
    void setHover (int handle);
    juce::String readoutText (int handle) const;
    void updateHintText();
    void updateReadout();
    void refreshPeaks (bool dragging);
    void refreshPlayheads();
    void paintContent (juce::Graphics& g);
    void paintOutline (juce::Graphics& g, juce::Colour ink);
    void paintFadeStrip (juce::Graphics& g, juce::Colour ink);

    ViewContext context;
    UiClock& clock;

    int trackIndex = 0;
    int savedChopIndex = -1;
    ChopGraphChop chop;
    SavedChopEnvelope envelope;
    SavedChopEnvelope dragStartEnvelope;
    int dragHandle = -1;
    float dragStartValue = 0.0f;
    juce::Point<float> dragStartPosition;
    int hoverHandle = -1;
    bool mouseInside = false;
    double lastReadoutTime = 0.0;
    int lastSavedChopsRevision = -1;
    ChopPeaksCache peaks;
    ChopGraphPlayheads playheads = noChopGraphPlayheads();

    ChopGraphContentLayer contentLayer { [this] (juce::Graphics& g) { paintContent (g); } };
    ChopGraphPlayheadLayer playheadLayer;
    ChopGraphHoverLayer hoverLayer;
    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEnvelopeGraph)
};
