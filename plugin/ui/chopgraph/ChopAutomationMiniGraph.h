#pragma once

#include "ChopGraphView.h"

#include "commands/AutomationLanes.h"

// One automation lane of the saved chop open in the chop edit panel, drawn as straight segments
// between its 2 to 16 points over the chop's waveform (shaped by its envelope), with the value
// grid while snapping is on, the zero line and the playheads of the voices playing the chop. A
// click on empty space adds a point and drags it, a press on a point drags it, a right-click
// deletes an inner point. A finished gesture that changed the lane is one undo step ("Chop
// Automation Edit"); the model is not written during a drag.
//
// Threads: the message thread.
class ChopAutomationMiniGraph : public ChopGraphView
{
public:
    static constexpr float inset = 7.0f;

    explicit ChopAutomationMiniGraph (const ViewContext& context, UiClock& clock = UiClock::system());

    void showSavedChop (int track, int savedChopIndex);
    void setLane (int lane);

    // Reads the lane and the chop's flags again, after an edit made elsewhere (and on the tick
    // after any change of the track's saved chops).
    void reloadFromModel();

    int getLane() const noexcept                      { return lane; }
    const AutomationLane& getCurve() const noexcept   { return curve; }
    int getDragIndex() const noexcept                 { return dragIndex; }
    int getHoverIndex() const noexcept                { return hoverIndex; }

    // Where a point of the curve lies in the graph, and the value of a row.
    juce::Point<float> pointPosition (float position, float value) const noexcept;
    float valueAtY (float y) const noexcept;
    float positionAtX (float x) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    juce::Rectangle<float> plot() const noexcept override;
    bool isDragging() const noexcept override   { return dragIndex >= 0; }
    void reload() override;
    void updateReadout() override;
    void paintContent (juce::Graphics& g) override;

    LaneRange range() const noexcept;
    float valueAt (float y) const noexcept;   // snapped while snapping is on

    void loadCurveFromModel();
    int findPointAt (juce::Point<float> p) const noexcept;
    void refreshHover (juce::Point<float> p);
    void updateHintText() override;
    void finishDrag (juce::Point<float> position) override;
    void updateDragHintText();
    void commit();
    void paintGrid (juce::Graphics& g);

    juce::Font font;
    int lane = 0;
    AutomationLane curve;
    AutomationLane dragStartCurve;
    int dragIndex = -1;
    int hoverIndex = -1;
    juce::Point<float> lastMousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopAutomationMiniGraph)
};
