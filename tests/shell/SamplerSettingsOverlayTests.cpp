/*
 * Drives the sampler settings card with synthetic mouse events and compares three things: the
 * controls, the model and status values behind them, and the hint line. Changes go both ways. A
 * control writes to the model at once, while a change made in the model reaches the card only when
 * refreshFromModel runs, so tests that edit the host call it before they look at the card. Fade
 * edits are undoable; the three switches and the window scale are checked through flags or stored
 * values instead. The host is a fake, so a test can set the largest scale that fits and read back
 * the stored one.
 */
#include "FakeShellHost.h"

#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/cards/SamplerSettingsOverlay.h"
#include "ui/widgets/UiPalette.h"

#include <gtest/gtest.h>

namespace
{
class SamplerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The HD switch shows the opposite of this flag, so true means the card opens with HD
        // unfilled.
        host.status->fastResampleOnImport = true;
        // The panel is centred in the card, so the fixed bounds expected below, such as 161 + 150,
        // hold only for this size.
        card.setSize (742, 446);
        card.setVisible (true);
    }

    float modelFade() const   { return host.session->samplerEngineConfig.chopFadeOutSeconds.load(); }

    // A point on the fade slider's track at a value in seconds.
    juce::Point<float> fadeAt (float seconds)
    {
        auto& slider = card.getFadeSlider();
        // The point is in the slider's own coordinates, which is what the mouse events sent to it
        // use.
        return { (float) slider.getPositionOfValue (seconds), slider.getHeight() / 2.0f };
    }

    // Members are built in this order and destroyed in reverse: the home is in place before the
    // host and the card exist, and the host outlives the card that uses its context.
    ScopedTemporaryHome home;   // the HD switch is kept in this computer's settings
    FakeShellHost host;
    SamplerSettingsOverlay card { host.context };
};
}

TEST_F (SamplerSettingsTest, ShowsTheModelWhenItOpens)
{
    // The slider works in seconds, so 0.005 is the 5 ms default.
    EXPECT_FLOAT_EQ ((float) card.getFadeSlider().getValue(), 0.005f);
    EXPECT_FALSE (card.getHdButton().filled) << "fast resampling is the default";
    EXPECT_TRUE (card.getGainStageButton().filled);
    EXPECT_TRUE (card.getLimiterButton().filled);
    EXPECT_EQ (card.getFadeSlider().getComponentID(), "defaultFadeOutSlider");
    EXPECT_EQ (card.getScaleSlider().getComponentID(), "scaleSlider");
    EXPECT_EQ (card.getCloseButton().getComponentID(), "samplerSettingsClose");
    EXPECT_EQ (card.getCloseButton().getBounds(), juce::Rectangle<int> (161 + 150, 88 + 246, 120, 24));
    EXPECT_EQ (card.getFadeSlider().getBounds(), juce::Rectangle<int> (161 + 130, 88 + 63, 234, 30));
    EXPECT_TRUE (card.getScaleShade().isEmpty()) << "every scale fits";
}

TEST_F (SamplerSettingsTest, AFadeDragIsOneUndoStep)
{
    std::vector<float> liveValues;
    // The handler already installed is copied into inner while the lambda is being built, before
    // the assignment replaces it; looking it up inside the lambda would make it call itself. The
    // model is read before inner runs, so each recorded value was there before that handler did
    // its work.
    card.getFadeSlider().onMouseDrag = [this, &liveValues, inner = card.getFadeSlider().onMouseDrag]
    {
        liveValues.push_back (modelFade());
        inner();
    };

    ViewEvents::drag (card.getFadeSlider(), fadeAt (0.005f), fadeAt (0.04f));

    // The value comes back from a position on the track, so it is compared to within 1.1 ms, not
    // exactly.
    EXPECT_NEAR (modelFade(), 0.04f, 0.0011f);
    ASSERT_GE (liveValues.size(), 2u);
    EXPECT_GT (liveValues.back(), liveValues.front()) << "each value of the drag reached the model at once";
    EXPECT_EQ (host.undo.getUndoDescription(), SamplerSettingsOverlay::fadeTransactionName);

    host.undo.undo();
    EXPECT_FLOAT_EQ (modelFade(), 0.005f) << "one undo returns to the value before the drag";
    EXPECT_FALSE (host.undo.canUndo()) << "the intermediate values left no steps";

    // The undo changed only the model. No refresh has run yet, so the slider still shows the end
    // of the drag.
    EXPECT_NEAR ((float) card.getFadeSlider().getValue(), 0.04f, 0.0011f);
    card.refreshFromModel();
    EXPECT_FLOAT_EQ ((float) card.getFadeSlider().getValue(), 0.005f) << "the undo reaches the slider at the next tick";
}

TEST_F (SamplerSettingsTest, ResetsToFiveMillisecondsAsItsOwnStep)
{
    struct Case { const char* name; juce::ModifierKeys mods; int clicks; };
    const Case cases[] = { { "Alt-click", juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier), 1 },
                           { "double-click", ViewEvents::leftButton, 2 } };

    for (const auto& c : cases)
    {
        // Starting at 0.2 s and clicking at 0.3 s keeps both the old value and the clicked one
        // away from 5 ms, so only a real reset can pass.
        host.session->samplerEngineConfig.chopFadeOutSeconds = 0.2f;
        card.refreshFromModel();
        // Without this, a step left by the previous case could satisfy the check of the undo
        // description.
        host.undo.clearUndoHistory();

        auto& slider = card.getFadeSlider();
        ViewEvents::click (slider, fadeAt (0.3f), c.mods, c.clicks);

        // JUCE reports a double-click through a callback of its own, so the test calls it after
        // the click.
        if (c.clicks == 2)
            slider.mouseDoubleClick (ViewEvents::mouse (slider, fadeAt (0.3f), c.mods, 2));

        EXPECT_FLOAT_EQ (modelFade(), 0.005f) << c.name;
        EXPECT_EQ (host.undo.getUndoDescription(), SamplerSettingsOverlay::fadeTransactionName) << c.name;
        host.undo.undo();
        // Any value but 5 ms passes, because the first press of a double-click may already have
        // moved the fade from 0.2 to 0.3 s.
        EXPECT_NE (modelFade(), 0.005f) << c.name << ": the reset is undone by itself";
    }
}

TEST_F (SamplerSettingsTest, HintsNameTheControlAndItsValue)
{
    auto& slider = card.getFadeSlider();
    ViewEvents::enter (slider);
    EXPECT_EQ (host.hint.get(), SamplerSettingsOverlay::fadeDescription + " (5 ms)");

    // Press, move and release are sent one by one so that the hint can be read while the button is
    // still down. During a drag it shows the name and the live value in place of the longer
    // description.
    slider.mouseDown (ViewEvents::mouse (slider, fadeAt (0.1f)));
    slider.mouseDrag (ViewEvents::mouse (slider, fadeAt (0.12f), fadeAt (0.1f)));
    EXPECT_EQ (host.hint.get(), "Default fade out: 120 ms");
    slider.mouseUp (ViewEvents::mouse (slider, fadeAt (0.12f), fadeAt (0.1f)));

    ViewEvents::exit (slider);
    EXPECT_TRUE (host.hint.get().isEmpty());

    struct Case { TavikControlButton& button; juce::String hint; };
    const Case cases[] = {
        { card.getHdButton(), "HD resample on import: slower but higher quality sample rate conversion" },
        { card.getGainStageButton(), "Gain stage: -1.5 dB pre-stretch gain reduction" },
        { card.getLimiterButton(), "Limiter: post-stretch hard limiter preventing clipped output" },
        { card.getCloseButton(), "Close the sampler settings" },
    };

    for (const auto& c : cases)
    {
        // The highlight callback is called directly, so no pointer has to move over the button.
        c.button.onHighlightChanged (true);
        EXPECT_EQ (host.hint.get(), c.hint);
        c.button.onHighlightChanged (false);
        EXPECT_TRUE (host.hint.get().isEmpty());
    }
}

TEST_F (SamplerSettingsTest, SwitchesFlipTheirFlagsWithoutUndo)
{
    struct Case { const char* name; TavikControlButton& button; std::function<bool()> flag; };
    // All three stored flags mean the opposite of what their button shows, so each lambda negates
    // its flag to give the state that filled should have.
    const Case cases[] = {
        { "HD", card.getHdButton(), [this] { return ! host.status->fastResampleOnImport.load(); } },
        { "gain stage", card.getGainStageButton(), [this] { return ! host.session->disableGainReduction.load(); } },
        { "limiter", card.getLimiterButton(), [this] { return ! host.session->disableLimiter.load(); } },
    };

    for (const auto& c : cases)
    {
        const auto before = c.flag();
        ViewEvents::click (c.button, c.button.getLocalBounds().getCentre().toFloat());
        EXPECT_NE (c.flag(), before) << c.name;
        EXPECT_EQ (c.button.filled, c.flag()) << c.name;
    }

    EXPECT_FALSE (host.undo.canUndo());
    // The switches are not counted as model edits either: three flips leave the revision at 0.
    EXPECT_EQ (host.session->modelRevision.load(), 0);

    bool closed = false;
    card.onClose = [&closed] { closed = true; };
    // The hint needs some text first, or the check that closing clears it would pass without
    // anything happening.
    host.hint.set ("something");
    ViewEvents::click (card.getCloseButton(), { 10.0f, 10.0f });
    EXPECT_TRUE (closed);
    EXPECT_TRUE (host.hint.get().isEmpty());
}

TEST_F (SamplerSettingsTest, ModelChangesReachTheCardButNotADraggedSlider)
{
    auto& slider = card.getFadeSlider();
    // Press without release: the slider counts as dragged until the mouseUp below, and the refresh
    // in between must leave it alone.
    slider.mouseDown (ViewEvents::mouse (slider, fadeAt (0.1f)));

    host.session->samplerEngineConfig.chopFadeOutSeconds = 0.3f;
    card.refreshFromModel();
    EXPECT_NEAR ((float) slider.getValue(), 0.1f, 0.001f) << "a dragged slider stays under the pointer";

    slider.mouseUp (ViewEvents::mouse (slider, fadeAt (0.1f)));
    host.session->samplerEngineConfig.chopFadeOutSeconds = 0.25f;
    // The spy is created after the release, so the area it reports comes from the refresh and not
    // from the press.
    RepaintSpy spy (card);
    card.refreshFromModel();
    EXPECT_FLOAT_EQ ((float) slider.getValue(), 0.25f);
    EXPECT_TRUE (spy.area().contains (juce::Rectangle<int> (161 + 362, 88 + 62, 60, 32))) << "the value text repaints";
}

TEST_F (SamplerSettingsTest, ScaleStopsAtTheLargestThatFits)
{
    host.fitsUpTo = 170;
    card.refreshFromModel();

    auto& slider = card.getScaleSlider();
    const auto shade = card.getScaleShade();
    ASSERT_FALSE (shade.isEmpty());
    EXPECT_EQ (shade.getRight(), slider.getRight());
    // The slider gives a position relative to itself while the shade is in the card's coordinates,
    // hence the added getX().
    EXPECT_NEAR (shade.getX(), slider.getX() + slider.getPositionOfValue (170.0), 6);

    const auto at = [&slider] (double percent) { return juce::Point<float> ((float) slider.getPositionOfValue (percent), 15.0f); };
    slider.mouseDown (ViewEvents::mouse (slider, at (120.0)));
    // The pointer goes to 300, far past the limit, and the stored scale must stop at 170.
    slider.mouseDrag (ViewEvents::mouse (slider, at (300.0), at (120.0)));
    EXPECT_EQ (host.storedScale, 170);
    EXPECT_EQ (host.hint.get(), "Scale: 170% (largest that fits this screen)");
    slider.mouseUp (ViewEvents::mouse (slider, at (300.0), at (120.0)));

    slider.mouseDoubleClick (ViewEvents::mouse (slider, at (300.0), ViewEvents::leftButton, 2));
    // A stored scale of 0 stands for Auto.
    EXPECT_EQ (host.storedScale, 0) << "a double-click returns to Auto";
    EXPECT_EQ (host.hint.get(), "Scale: Auto 100%");

    ViewEvents::enter (slider);
    EXPECT_EQ (host.hint.get(), "Plugin window scale for this computer (100% Auto). Double-click to return to Auto");

    host.fitsUpTo = 50;
    card.refreshFromModel();
    EXPECT_EQ (host.editorServices.getLargestFittingScale(), 50);
}

// Whatever lies under the card only dims around its panel: inside, between the rows and beside the
// texts, the panel's own colour, the same over white as over black.
TEST_F (SamplerSettingsTest, ItsRowsSitOnAnOpaquePanel)
{
    const auto x0 = (card.getWidth() - SamplerSettingsOverlay::cardWidth) / 2;
    const auto y0 = (card.getHeight() - SamplerSettingsOverlay::cardHeight) / 2;
    // The last point lies 10 pixels to the left of x0, so the opaque panel has to reach beyond the
    // cardWidth area on that side.
    const juce::Point<int> insides[] = { { x0 + 400, y0 + 15 }, { x0 + 200, y0 + 40 }, { x0 + 400, y0 + 105 },
                                         { x0 + 2, y0 + 236 }, { x0 - 10, y0 + 135 } };
    const auto paintOver = [this] (juce::Colour under)
    {
        juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (under);
        // Passing false makes JUCE apply the component's own alpha, so a see-through card would
        // show the fill here.
        card.paintEntireComponent (g, false);
        return image;
    };

    const auto overWhite = paintOver (juce::Colours::white);
    const auto overBlack = paintOver (juce::Colours::black);

    for (const auto& p : insides)
    {
        EXPECT_EQ (overWhite.getPixelAt (p.x, p.y), UiPalette::cardBackground) << p.toString();
        EXPECT_EQ (overBlack.getPixelAt (p.x, p.y), UiPalette::cardBackground) << p.toString();
    }

    EXPECT_NE (overWhite.getPixelAt (5, 5), overBlack.getPixelAt (5, 5)) << "around the panel the screen only dims";
}

TEST_F (SamplerSettingsTest, ReviewSheet)
{
    // Only the existence of the written file is asserted, so a changed look does not fail this
    // test; the sheet is there to be looked at.
    ReviewSheet sheet ("sampler-settings-card");
    sheet.add ("defaults: HD off, gain stage and limiter on, scale Auto", card);

    host.session->samplerEngineConfig.chopFadeOutSeconds = 0.12f;
    host.session->disableLimiter = true;
    // The stored scale is deliberately above the limit, to draw the card with a choice that this
    // display cannot honour.
    host.storedScale = 200;
    host.fitsUpTo = 170;
    card.refreshFromModel();
    sheet.add ("120 ms, limiter off, stored 200 % on a display that fits 170 %", card);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
