/*
 * Checks the helpers that view tests build on: painting a component into an image, comparing
 * images, counting repaints, moving a clock by hand, and sending mouse and key events without a
 * window. TwoSquares supplies a picture whose every pixel is known, and CountingTimer writes down
 * the clock's time at each tick, so expected values can be worked out exactly.
 */
#include "support/ManualClock.h"
#include "support/RepaintSpy.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

namespace
{
// A square of one colour with a child square of another.
struct TwoSquares final : juce::Component
{
    struct Inner final : juce::Component
    {
        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::red); }
    };

    TwoSquares()
    {
        addAndMakeVisible (inner);
        inner.setBounds (10, 10, 10, 10);
        setSize (40, 30);
    }

    void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::blue); }

    Inner inner;
};

TEST (ViewImagesKit, PaintsAtScaleOneAndTwo)
{
    TwoSquares view;

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = paintView (view, scale);
        EXPECT_EQ (image.getWidth(), (int) (40 * scale));
        EXPECT_EQ (image.getHeight(), (int) (30 * scale));
        EXPECT_EQ (pixelAt (image, 0, 0, scale), juce::Colours::blue);
        // At scale 2 the red square covers image pixels 20 to 39 both ways, so (15, 15) is red
        // only if pixelAt applies the scale.
        EXPECT_EQ (pixelAt (image, 15, 15, scale), juce::Colours::red);
        EXPECT_EQ (pixelAt (image, 39, 29, scale), juce::Colours::blue);
    }
}

TEST (ViewImagesKit, ComparesWithinATolerance)
{
    juce::Image a (juce::Image::ARGB, 4, 4, true), b (juce::Image::ARGB, 4, 4, true);
    a.clear (a.getBounds(), juce::Colour (0xff102030));
    b.clear (b.getBounds(), juce::Colour (0xff102030));
    b.setPixelAt (1, 2, juce::Colour (0xff102035));

    struct Case { int tolerance; int differing; };
    // One pixel differs by 5 in blue: a tolerance of 5 accepts it and 4 does not. The largest
    // difference is reported whatever the tolerance.
    for (const auto& c : { Case { 0, 1 }, Case { 4, 1 }, Case { 5, 0 } })
    {
        const auto d = compareImages (a, b, c.tolerance);
        EXPECT_TRUE (d.sameSize);
        EXPECT_EQ (d.differingPixels, c.differing) << "tolerance " << c.tolerance;
        EXPECT_EQ (d.largestChannelDifference, 5);
    }

    EXPECT_FALSE (compareImages (a, juce::Image (juce::Image::ARGB, 4, 5, true), 255).sameSize);
    // Only the changed pixel at (1, 2) is within 1 of this colour; the rest are 6 away. The 1 x 1
    // area below misses it.
    EXPECT_TRUE (imageContainsColour (b, b.getBounds(), juce::Colour (0xff102036), 1));
    EXPECT_FALSE (imageContainsColour (b, { 0, 0, 1, 1 }, juce::Colour (0xff102036), 1));
}

TEST (RepaintSpyKit, CountsTheViewsAndItsChildrensRepaints)
{
    TwoSquares view;
    view.setVisible (true);
    RepaintSpy spy (view);

    // The child sits at (10, 10), so its point (2, 3) is (12, 13) in the view's coordinates.
    view.inner.repaint (2, 3, 4, 5);
    EXPECT_EQ (spy.count(), 1);
    EXPECT_EQ (spy.area(), juce::Rectangle<int> (12, 13, 4, 5));

    view.repaint();
    EXPECT_EQ (spy.count(), 2);
    EXPECT_EQ (spy.area(), view.getLocalBounds());

    spy.reset();
    // A hidden JUCE component ignores repaint(), so the count stays at 0, yet paintView can still
    // draw it.
    view.setVisible (false);
    view.repaint();
    EXPECT_EQ (spy.count(), 0);
    EXPECT_EQ (pixelAt (paintView (view), 15, 15), juce::Colours::red);
}

struct CountingTimer final : juce::Timer
{
    explicit CountingTimer (const UiClock& c) : clock (c) {}
    void timerCallback() override   { ticks.push_back (clock.nowMilliseconds()); if (ticks.size() == stopAfter) stopTimer(); }

    // Held by reference, so the clock must outlive the timer.
    const UiClock& clock;
    std::vector<double> ticks;
    // 0 means no stop: the tick is stored before the comparison, so the size is then at least 1.
    size_t stopAfter = 0;
};

TEST (ManualClockKit, DrivesTimersAtTheirIntervals)
{
    ManualClock clock (1000.0);
    CountingTimer timer (clock);
    clock.drive (timer);

    clock.advance (50.0);
    EXPECT_TRUE (timer.ticks.empty()) << "a stopped timer is not called";

    timer.startTimer (20);
    timer.stopAfter = 4;
    // Started at 1050, the timer ticks at 1070, 1090 and 1110, each tick seeing the clock at its
    // own due time; the clock then goes on to 1120. The fourth tick is due at 1130, in the next
    // advance.
    clock.advance (70.0);
    EXPECT_EQ (timer.ticks, (std::vector<double> { 1070.0, 1090.0, 1110.0 }));
    EXPECT_DOUBLE_EQ (clock.nowMilliseconds(), 1120.0);

    clock.advance (100.0);
    EXPECT_EQ (timer.ticks.size(), 4u) << "the timer stopped itself on its fourth tick";
    EXPECT_DOUBLE_EQ (clock.nowMilliseconds(), 1220.0);
}

TEST (ViewEventsKit, MakesPointerEventsWithModifiersClicksAndDragDistance)
{
    juce::Component target;
    target.setSize (50, 50);

    const auto press = ViewEvents::mouse (target, { 5.0f, 6.0f }, ViewEvents::rightButton, 2);
    EXPECT_EQ (press.eventComponent, &target);
    EXPECT_EQ (press.position, juce::Point<float> (5.0f, 6.0f));
    EXPECT_TRUE (press.mods.isRightButtonDown());
    EXPECT_EQ (press.getNumberOfClicks(), 2);
    EXPECT_FALSE (press.mouseWasDraggedSinceMouseDown());

    const auto moved = ViewEvents::mouse (target, { 25.0f, 6.0f }, { 5.0f, 6.0f });
    EXPECT_TRUE (moved.mouseWasDraggedSinceMouseDown());
    EXPECT_EQ (moved.getDistanceFromDragStart(), 20);

    const auto key = ViewEvents::key (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (key.getKeyCode(), juce::KeyPress::returnKey);
    EXPECT_TRUE (key.getModifiers().isShiftDown());
    EXPECT_EQ (ViewEvents::typed ('a').getTextCharacter(), (juce::juce_wchar) 'a');
}

TEST (ViewEventsKit, ClicksAndDragsDeliverTheWholeSequence)
{
    // Logs the events in order; a * marks one whose pointer has been dragged since the press.
    struct Recorder final : juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override   { log << "down " << e.position.toString() << ';'; }
        void mouseDrag (const juce::MouseEvent& e) override   { log << "drag " << e.position.toString() << (e.mouseWasDraggedSinceMouseDown() ? "*;" : ";"); }
        void mouseUp (const juce::MouseEvent& e) override     { log << "up " << e.getNumberOfClicks() << (e.mouseWasDraggedSinceMouseDown() ? "*;" : ";"); }
        juce::String log;
    } recorder;

    ViewEvents::click (recorder, { 1.0f, 2.0f }, ViewEvents::leftButton, 2);
    EXPECT_EQ (recorder.log, "down 1, 2;up 2;");

    recorder.log.clear();
    // Two steps split the way from 0 to 20 at 10. The up entry shows the click count, 1, not a
    // position.
    ViewEvents::drag (recorder, { 0.0f, 0.0f }, { 20.0f, 0.0f }, ViewEvents::leftButton, 2);
    EXPECT_EQ (recorder.log, "down 0, 0;drag 10, 0*;drag 20, 0*;up 1*;");
}

TEST (ViewEventsKit, ClicksAButtonWithoutADisplay)
{
    juce::TextButton button ("b");
    button.setBounds (0, 0, 40, 20);
    button.setVisible (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    ViewEvents::click (button, { 10.0f, 10.0f });
    // The click is counted at once, with no message pump in between.
    EXPECT_EQ (clicks, 1);
}
}
