/*
 * Drives a slider that picks a window scale from 50 to 400 percent, using made-up mouse events. A
 * press or drag turns a position into a percentage, rounds it to a multiple of ten, limits it to
 * the largest scale that fits and reports it through onScaleChosen if it is new. The fixture
 * collects those reports and answers the question about the limit, so tests compare both the
 * slider's value and the list of reports.
 */
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/cards/ScaleSlider.h"

#include <gtest/gtest.h>

namespace
{
class ScaleSliderTest : public ::testing::Test
{
protected:
    ScaleSliderTest()
    {
        slider.setBounds (40, 0, 300, 30);
        parent.setBounds (0, 0, 400, 30);
        parent.addAndMakeVisible (slider);
        slider.setValue (100, juce::dontSendNotification);
        slider.onScaleChosen = [this] (int percent) { chosen.push_back (percent); };
        // The limit is read from the member at each call, so a test can change largestFitting
        // between two gestures.
        slider.getLargestFittingScale = [this] { return largestFitting; };
    }

    // Where on the track (in the slider) a value lies.
    float xOf (double value) const
    {
        // Interpolates between the positions of 50 and 400, so 225 lies halfway along the track.
        // The ends are read afresh each time because the slider may have been resized.
        const auto left = (float) slider.getPositionOfValue (50.0), right = (float) slider.getPositionOfValue (400.0);
        return left + (right - left) * (float) ((value - 50.0) / 350.0);
    }

    void press (float x, juce::ModifierKeys mods = ViewEvents::leftButton)
    {
        slider.mouseDown (ViewEvents::mouse (slider, { x, 15.0f }, mods));
    }

    // The pointer is released at x = 0, yet the chosen value must stay, so a release does not pick
    // a scale.
    void release()   { slider.mouseUp (ViewEvents::mouse (slider, { 0.0f, 15.0f })); }

    juce::Component parent;
    ScaleSlider slider;
    std::vector<int> chosen;
    int largestFitting = 400;
};

TEST_F (ScaleSliderTest, APressPicksTheNearestTenWithHalvesToEven)
{
    struct Case { double worth; int expected; };
    // Ties go to the even ten: 55 is 5.5 tens and becomes 60, 65 is 6.5 tens and also becomes 60,
    // and 75 becomes 80.
    const Case cases[] = { { 54, 50 }, { 55, 60 }, { 65, 60 }, { 75, 80 }, { 50, 50 }, { 400, 400 }, { 137, 140 } };

    for (const auto& c : cases)
    {
        // Starting from 250, which no row expects, makes each press a real change and so produces
        // exactly one report.
        slider.setValue (250, juce::dontSendNotification);
        chosen.clear();
        press (xOf (c.worth));
        release();

        EXPECT_EQ ((int) slider.getValue(), c.expected) << c.worth;
        EXPECT_EQ (chosen, std::vector<int> { c.expected }) << c.worth;
    }
}

TEST_F (ScaleSliderTest, NeverOffersMoreThanFitsTheDisplay)
{
    largestFitting = 170;

    press (xOf (120));
    EXPECT_EQ ((int) slider.getValue(), 120);
    EXPECT_FALSE (slider.clampedToFit);

    slider.mouseDrag (ViewEvents::mouse (slider, { xOf (400), 15.0f }, { xOf (120), 15.0f }));
    EXPECT_EQ ((int) slider.getValue(), 170);
    EXPECT_TRUE (slider.clampedToFit);
    release();

    largestFitting = 40;   // a limit under 50 still allows 50
    press (xOf (300));
    EXPECT_EQ ((int) slider.getValue(), 50);
}

TEST_F (ScaleSliderTest, FollowsThePointersScreenTravelWhileTheWindowGrows)
{
    // Each new scale moves and widens the slider, as the editor's resize would.
    slider.onScaleChosen = [this] (int percent)
    {
        chosen.push_back (percent);
        // A choice of 50 gives x 45 and width 350, and 190 gives x 59 and width 490, so slider
        // coordinates taken earlier no longer match the same screen point.
        slider.setBounds (40 + percent / 10, 0, 300 + percent, 30);
    };

    const auto startX = xOf (50);
    // The track length and the screen point must be taken before the press, because the press
    // already reports 50 and resizes the slider.
    const auto trackLength = slider.getPositionOfValue (400.0) - slider.getPositionOfValue (50.0);
    const auto startScreen = slider.localPointToGlobal (juce::Point<float> (startX, 15.0f));
    press (startX);

    // 0.4 of the track length measured at the press, in screen pixels, whatever the slider did since.
    const auto partway = slider.getLocalPoint (nullptr, startScreen + juce::Point<float> ((float) trackLength * 0.4f, 0.0f));
    slider.mouseDrag (ViewEvents::mouse (slider, partway, { startX, 15.0f }));
    EXPECT_EQ ((int) slider.getValue(), 190);   // 50 + 0.4 x 350

    const auto fullway = slider.getLocalPoint (nullptr, startScreen + juce::Point<float> ((float) trackLength, 0.0f));
    // The pointer's place is converted again because the step to 190 resized the slider once more.
    // One full track length from the start must give 400.
    slider.mouseDrag (ViewEvents::mouse (slider, fullway, { startX, 15.0f }));
    EXPECT_EQ ((int) slider.getValue(), 400);
    release();

    EXPECT_EQ (chosen, (std::vector<int> { 50, 190, 400 }));
}

TEST_F (ScaleSliderTest, ReportsEachPercentageOnceAndIgnoresTheRightButtonAndAnEmptyTrack)
{
    press (xOf (150));
    // Both 152 and 148 round to 150, the scale already chosen, so neither drag adds a report.
    slider.mouseDrag (ViewEvents::mouse (slider, { xOf (152), 15.0f }, { xOf (150), 15.0f }));
    slider.mouseDrag (ViewEvents::mouse (slider, { xOf (148), 15.0f }, { xOf (150), 15.0f }));
    release();
    EXPECT_EQ (chosen, std::vector<int> { 150 });
    EXPECT_FALSE (slider.isDragging);

    press (xOf (300), ViewEvents::rightButton);
    EXPECT_FALSE (slider.isDragging);
    EXPECT_EQ ((int) slider.getValue(), 150);

    // A track without length cannot turn a position into a percentage, so the press must neither
    // start a drag nor report anything.
    slider.setSize (0, 30);
    press (0.0f);
    EXPECT_FALSE (slider.isDragging);
    EXPECT_EQ (chosen.size(), 1u);
}

TEST_F (ScaleSliderTest, ADoubleClickAsksForAutoAndTheCursorShowsTheDrag)
{
    int autoRequests = 0;
    slider.onDoubleClick = [&] { ++autoRequests; };

    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    press (xOf (200));
    EXPECT_EQ (slider.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    release();

    // Only the left button's double click counts as a request, so the counter stays at zero here.
    slider.mouseDoubleClick (ViewEvents::mouse (slider, { xOf (200), 15.0f }, ViewEvents::rightButton, 2));
    EXPECT_EQ (autoRequests, 0);
    slider.mouseDoubleClick (ViewEvents::mouse (slider, { xOf (200), 15.0f }, ViewEvents::leftButton, 2));
    EXPECT_EQ (autoRequests, 1);
}
}
