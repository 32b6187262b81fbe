/*
 * Builds real alert windows with the options an export uses and checks their parts, layout,
 * keyboard handling and painting. The fixture's make() sets the options first and then calls
 * createButton(), which turns them into a progress bar, a cancel button and spacers. Cancelling
 * ends in one shared counter, so a test can tell whether the callback ran and how often. Button
 * presses from the keyboard arrive through the message queue, which is why that test pumps
 * messages before it counts.
 */
#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/widgets/TKAlertWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
const juce::Colour white { 0xffffffff }, black { 0xff000000 };

// An alert window is a desktop window from its construction: these tests need a display.
class TKAlertWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so no window is constructed
        // on a machine without a display.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display";
    }

    // Configured as the dialog host configures an export's alert, then installed (not shown).
    std::unique_ptr<TKAlertWindow> make (bool cancelButton, bool progressBar, bool cancelOnReturn = true,
                                         double progress = 0.0)
    {
        auto alert = std::make_unique<TKAlertWindow> ("Exporting", "Rendering the studio export", nullptr);
        // The rounded corners need a window that may leave pixels transparent.
        alert->setOpaque (false);
        alert->onCancel = [this] { ++cancels; };
        alert->cancelButtonText = "Cancel";
        alert->showCancelButton = cancelButton;
        alert->showProgressBar = progressBar;
        alert->cancelOnReturnKey = cancelOnReturn;
        alert->progress = progress;    // the bar starts from the value; later ones it eases towards
        alert->setEscapeKeyCancels (false);
        // Has to come after the options above, because it decides from them which components to
        // create.
        alert->createButton();
        // The look-and-feel is a member of the alert itself, so it lives as long as the window
        // that points to it.
        alert->setLookAndFeel (&alert->lookAndFeel);
        return alert;
    }

    int cancels = 0;
};
}

TEST_F (TKAlertWindowTest, CreateButtonStacksWhatTheOptionsAskFor)
{
    struct Row { const char* name; bool cancel, bar; std::vector<juce::Rectangle<int>> sizes; };
    // Two numbers make a rectangle of that width and height at the origin, which is what
    // getLocalBounds() returns. A 5 by 5 spacer always comes first; the bar adds itself and a
    // second spacer, the button just itself, so both together give 1 + 2 + 1 = 4 components.
    const Row rows[] = {
        { "text only", false, false, { { 5, 5 } } },
        { "bar only", false, true, { { 5, 5 }, { 300, 15 }, { 5, 5 } } },
        { "button only", true, false, { { 5, 5 }, { 211, 26 } } },
        { "bar and button", true, true, { { 5, 5 }, { 300, 15 }, { 5, 5 }, { 211, 26 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto alert = make (row.cancel, row.bar);
        ASSERT_EQ (alert->getNumCustomComponents(), (int) row.sizes.size());

        for (int i = 0; i < alert->getNumCustomComponents(); ++i)
            EXPECT_EQ (alert->getCustomComponent (i)->getLocalBounds(), row.sizes[(size_t) i]) << i;

        EXPECT_EQ (alert->cancelButton != nullptr, row.cancel);
        EXPECT_EQ (alert->progressBar != nullptr, row.bar);
    }
}

TEST_F (TKAlertWindowTest, ResizedCentresTheBarAndTheButton)
{
    struct Row { int width, height, buttonX, barX; };

    // Both parts sit one pixel left of the whole-number centre. At width 500 the button is at (500
    // - 211) / 2 = 144, less 1 = 143, and the bar at (500 - 300) / 2 = 100, less 1 = 99.
    for (const auto& row : { Row { 500, 200, 143, 99 }, Row { 501, 240, 144, 99 }, Row { 350, 180, 68, 24 } })
    {
        SCOPED_TRACE (row.width);
        auto alert = make (true, true);
        alert->setSize (row.width, row.height);
        // setSize() lays the window out only if the size really changes; the direct call makes
        // sure the layout has run in every case.
        alert->resized();

        // The button hangs from the bottom edge: its top is 42 above it, and with a height of 26
        // that leaves 16 px below.
        EXPECT_EQ (alert->cancelButton->getBounds(), juce::Rectangle<int> (row.buttonX, row.height - 42, 211, 26));
        EXPECT_EQ (alert->progressBar->getX(), row.barX);
        EXPECT_EQ (alert->progressBar->getWidth(), 300);
    }
}

TEST_F (TKAlertWindowTest, ReturnAloneIsAlwaysTakenAndPressesOnlyAUsableButton)
{
    enum class Button { usable, hidden, disabled, missing };
    struct Row { const char* name; Button button; bool cancelOnReturn; juce::ModifierKeys mods; bool taken; int cancels; };
    // Two separate results are checked: whether the window takes the key, and whether a cancel
    // follows. Plain Return is taken even when there is nothing to press, while a modifier makes
    // the window pass the key on and leaves the button alone.
    const Row rows[] = {
        { "usable button", Button::usable, true, {}, true, 1 },
        { "Return not wanted", Button::usable, false, {}, true, 0 },
        { "hidden button", Button::hidden, true, {}, true, 0 },
        { "disabled button", Button::disabled, true, {}, true, 0 },
        { "no button", Button::missing, true, {}, true, 0 },
        { "Shift+Return goes to the platform window", Button::usable, true, juce::ModifierKeys::shiftModifier, false, 0 },
        { "Ctrl+Return goes to the platform window", Button::usable, true, juce::ModifierKeys::ctrlModifier, false, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The counter belongs to the fixture and outlives each pass, so it is cleared before the
        // next alert is made.
        cancels = 0;
        auto alert = make (row.button != Button::missing, true, row.cancelOnReturn);

        if (row.button == Button::hidden || row.button == Button::disabled)
        {
            alert->cancelButton->setVisible (row.button != Button::hidden);
            alert->cancelButton->setEnabled (row.button != Button::disabled);
        }

        EXPECT_EQ (alert->keyPressed (ViewEvents::key (juce::KeyPress::returnKey, row.mods)), row.taken);

        // The button's click arrives as a posted message, late on a busy machine: wait for the
        // cancels expected (10 s guard against a hang), then pump the usual time for one too many.
        pumpMessagesUntil ([&] { return cancels >= row.cancels; }, 10000);
        pumpMessagesFor (10);
        EXPECT_EQ (cancels, row.cancels);

        if (row.button == Button::usable)
        {
            // A button that is usable takes keyboard focus exactly when Return is meant to cancel.
            EXPECT_EQ (alert->cancelButton->getWantsKeyboardFocus(), row.cancelOnReturn);
        }
    }
}

TEST_F (TKAlertWindowTest, CancelActionDoesNothingOnceTheWindowIsGoneOrWithoutCallback)
{
    auto alert = make (true, true);
    // Copies the callback out of the button, so that it can still be called after the window and
    // the button have been destroyed.
    const auto action = alert->cancelButton->onClick;

    alert->onCancel = nullptr;
    action();
    EXPECT_EQ (cancels, 0);

    // The action was copied before this assignment and still reaches the new callback, so it looks
    // onCancel up when it runs and not when the button is created.
    alert->onCancel = [this] { ++cancels; };
    action();
    EXPECT_EQ (cancels, 1);

    alert.reset();
    // The action must notice that its window no longer exists and return without touching it; the
    // count therefore stays at 1.
    action();
    EXPECT_EQ (cancels, 1);
}

TEST_F (TKAlertWindowTest, ScaleMultipliesTheDesktopScale)
{
    auto alert = make (false, false);
    alert->scale = 1.5f;
    // The expected value is built from the global factor because that can differ from one machine
    // to the next.
    EXPECT_FLOAT_EQ (alert->getDesktopScaleFactor(), 1.5f * juce::Desktop::getInstance().getGlobalScaleFactor());
}

TEST_F (TKAlertWindowTest, BoxIsWhiteToTheEdgesUnlessAnOutlineColourIsSet)
{
    const juce::Colour red { 0xffd02020 }, blue { 0xff2040d0 };
    struct Row { const char* name; std::optional<juce::Colour> outline, background; juce::Colour edge, inside; };
    // The edge does not follow the background: with a blue background and no outline colour it
    // stays white.
    const Row rows[] = {
        { "default colours", {}, {}, white, white },
        { "outline set on the window", red, {}, red, white },
        { "background set on the window", {}, blue, white, blue },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto alert = make (false, false);
        alert->setSize (400, 200);

        if (row.outline)
            alert->setColour (juce::AlertWindow::outlineColourId, *row.outline);
        if (row.background)
            alert->setColour (juce::AlertWindow::backgroundColourId, *row.background);

        // Positions are given in window coordinates and converted by pixelAt() with the same
        // scale, so one set of probes serves both sizes.
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = paintView (*alert, scale);
            EXPECT_TRUE (coloursNear (pixelAt (image, 200, 0, scale), row.edge, 8)) << "top edge";
            EXPECT_TRUE (coloursNear (pixelAt (image, 0, 100, scale), row.edge, 8)) << "left edge";
            // This point is close to the bottom left, inside the edge but well away from the text.
            EXPECT_TRUE (coloursNear (pixelAt (image, 8, 190, scale), row.inside, 8));
            EXPECT_LT (pixelAt (image, 0, 0, scale).getAlpha(), 255) << "rounded corner";
        }
    }
}

TEST_F (TKAlertWindowTest, TextIsLaidOutFromThirtyPixelsDown)
{
    auto alert = make (false, false);
    alert->setSize (400, 200);
    const auto image = paintView (*alert);

    // The tolerances differ on purpose: the wide one lets even dark grey count as text where none
    // may appear, the narrower one asks for nearly black pixels where the text must be.
    EXPECT_FALSE (imageContainsColour (image, { 0, 0, 400, 30 }, black, 100));
    EXPECT_TRUE (imageContainsColour (image, { 0, 30, 400, 40 }, black, 60));
}

TEST_F (TKAlertWindowTest, TinyAndShortWindowsPaintWithoutText)
{
    for (const auto height : { 2, 1, 61 })
    {
        SCOPED_TRACE (height);
        auto alert = make (false, false);
        // The two smallest windows are square, 2 by 2 and 1 by 1; the third is 300 wide but just
        // 61 high. The check is that painting completes and gives an image of the right height.
        alert->setSize (height <= 2 ? height : 300, height);
        const auto image = paintView (*alert);
        EXPECT_EQ (image.getHeight(), height);
    }
}

TEST_F (TKAlertWindowTest, ReviewSheet)
{
    ReviewSheet sheet ("alert");

    for (const auto progress : { 0.0, 0.5, 1.0 })
    {
        auto alert = make (true, true, false, progress);
        alert->resized();
        sheet.add ("export, progress " + juce::String (progress, 1), *alert);
    }

    auto hovered = make (true, true, false, 0.25);
    hovered->resized();
    // Sets the hovered state directly, since no pointer is over a window that is not shown.
    hovered->cancelButton->setState (juce::Button::buttonOver);
    sheet.add ("export, cancel under the mouse", *hovered);

    // Built without make(), because the title and text differ and this alert has neither a bar nor
    // a button; the order of options, createButton() and look-and-feel is the same.
    auto resampling = std::make_unique<TKAlertWindow> ("Resampling", "Converting the sample rate of the imported audio", nullptr);
    resampling->showCancelButton = false;
    resampling->showProgressBar = false;
    resampling->createButton();
    resampling->setLookAndFeel (&resampling->lookAndFeel);
    sheet.add ("resampling, text only", *resampling);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
