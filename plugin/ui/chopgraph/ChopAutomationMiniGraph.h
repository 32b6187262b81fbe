#pragma once

#include "ChopGraphChop.h"
#include "ChopGraphContentLayer.h"
#include "ChopGraphHoverLayer.h"
#include "ChopGraphPlayheadLayer.h"
#include "ChopPeaksCache.h"

#include "commands/AutomationLanes.h"
#include "ui/context/ViewContext.h"
#include "ui/widgets/UiClock.h"

// One automation lane of the saved chop open in the chop edit panel, drawn as straight segments
// between its 2 to 16 points over the chop's waveform (shaped by its envelope), with the value
// grid while snapping is on, the zero line and the playheads of the voices playing the chop. A
// click on empty space adds a point and drags it, a press on a point drags it, a right-click
// deletes an inner point. A finished gesture that changed the lane is one undo step ("Chop
// Automation Edit"); the model is not written during a drag.
//
// Refreshes on the tick at 30 Hz while shown: a change of the saved chops reloads the lane
// (except during a drag), and the peaks are fetched again only when their key changes.
//
// Threads: the message thread.
class ChopAutomationMiniGraph : public juce::Component
{
public:
    static constexpr int refreshHz = 30;
    static constexpr float inset = 7.0f;

    explicit ChopAutomationMiniGraph (const ViewContext& context, UiClock& clock = UiClock::system());
    ~ChopAutomationMiniGraph() override;

    void showSavedChop (int track, int savedChopIndex);
    void setLane (int lane);

    // Reads the lane and the chop's flags again, after an edit made elsewhere.
    void reloadFromModel();

    // The tick's refresh.
    void refresh();

    int getLane() const noexcept                         { return lane; }
    const AutomationLane& getCurve() const noexcept      { return curve; }
    int getDragIndex() const noexcept                    { return dragIndex; }
    int getHoverIndex() const noexcept                   { return hoverIndex; }
    const ChopPeaksCache& getPeaks() const noexcept      { return peaks; }
    const ChopGraphHoverLayer& getHoverLayer() const     { return hoverLayer; }
    const ChopGraphPlayheadLayer& getPlayheadLayer() const { return playheadLayer; }

    // Where a point of the curve lies in the graph, and the value of a row.
    juce::Point<float> pointPosition (float position, float value) const noexcept;
    float valueAtY (float y) const noexcept;
    float positionAtX (float x) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LaneRange range() const noexcept;
    float plotWidth() const noexcept;
    float plotHeight() const noexcept;
    float valueAt (float y) const noexcept;   // snapped while snapping is on

    void loadCurveFromModel();
    int findPointAt (juce::Point<float> p) const noexcept;
    void refreshHover (juce::Point<float> p);
    void updateReadout();
    void updateHintText();
    void updateDragHintText();
    void refreshPeaks (bool dragging);
    void refreshPlayheads();
    void commit();
    void paintContent (juce::Graphics& g);
    void paintGrid (juce::Graphics& g);

    ViewContext context;
    UiClock& clock;
    juce::Font font;

    int trackIndex = 0;
    int savedChopIndex = -1;
    int lane = 0;
    ChopGraphChop chop;
    AutomationLane curve;
    AutomationLane dragStartCurve;
    int dragIndex = -1;
    int hoverIndex = -1;
    bool mouseInside = false;
    juce::Point<float> lastMousePosition;
    double lastReadoutTime = 0.0;
    int lastSavedChopsRevision = -1;
    ChopPeaksCache peaks;
    ChopGraphPlayheads playheads = noChopGraphPlayheads();

    ChopGraphContentLayer contentLayer { [this] (juce::Graphics& g) { paintContent (g); } };
    ChopGraphPlayheadLayer playheadLayer;
    ChopGraphHoverLayer hoverLayer;
    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopAutomationMiniGraph)
};
