#pragma once

#include "ChopGraphChop.h"
#include "ChopGraphContentLayer.h"
#include "ChopGraphHoverLayer.h"
#include "ChopGraphPlayheadLayer.h"
#include "ChopPeaksCache.h"

#include "ui/context/ViewContext.h"
#include "ui/widgets/UiClock.h"

// What both chop graphs are built on: the saved chop they show, its peaks and playheads, and three
// layers over the graph's plate that take no pointer input (the graph's drawing kept as an image,
// the playhead lines, the hover marker). On the tick at 30 Hz while shown it reloads the chop after
// a change of the track's saved chops (held back during a drag, whose own commit changes them
// again), fetches the peaks when their key changed and moves the playheads.
//
// Threads: the message thread.
class ChopGraphView : public juce::Component
{
public:
    static constexpr int refreshHz = 30;

    ~ChopGraphView() override;

    // The tick's refresh.
    void refresh();

    const ChopPeaksCache& getPeaks() const noexcept                 { return peaks; }
    const ChopGraphHoverLayer& getHoverLayer() const noexcept       { return hoverLayer; }
    const ChopGraphPlayheadLayer& getPlayheadLayer() const noexcept { return playheadLayer; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Ends a drag: the graph commits its edit when the drag changed it (finishDrag), then the hint
    // and the readout follow what lies under the pointer.
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    ChopGraphView (const ViewContext& context, UiClock& clock, const juce::String& componentId);

    // The plot the waveform and the playheads fill.
    virtual juce::Rectangle<float> plot() const noexcept = 0;
    virtual bool isDragging() const noexcept = 0;
    // Reads the model again after a change of the saved chops, and shows it.
    virtual void reload() = 0;
    virtual void updateReadout() = 0;
    virtual void updateHintText() = 0;
    // Ends the graph's own drag at `position`, committing its edit when it changed.
    virtual void finishDrag (juce::Point<float> position) = 0;
    virtual void paintContent (juce::Graphics& g) = 0;

    // Takes another chop and shows it: its copy, its peaks and no playheads until the next tick.
    void retarget (int track, int savedChopIndex);
    void loadChop();
    void refreshPeaks();
    void placePlayheads();

    // Whether pointer movement moves the readout now: always when what lies under the pointer
    // changed, else at most every 10 ms.
    bool takeReadoutTurn (bool hoverChanged);

    ViewContext context;
    UiClock& clock;
    int trackIndex = 0;
    int savedChopIndex = -1;
    ChopGraphChop chop;
    int lastSavedChopsRevision = -1;
    double lastReadoutTime = 0.0;
    ChopPeaksCache peaks;
    ChopGraphPlayheads playheads = noChopGraphPlayheads();
    bool mouseInside = false;

    ChopGraphContentLayer contentLayer { [this] (juce::Graphics& g) { paintContent (g); } };
    ChopGraphPlayheadLayer playheadLayer;
    ChopGraphHoverLayer hoverLayer;

private:
    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopGraphView)
};
