/*
 * Sends every edit out as a settings command or a host call and reads the result back from the
 * session, the status and the host. Slider and button callbacks carry the edits, and
 * refreshFromModel carries the values back, called by the tick, by each switch after its command
 * and by visibilityChanged. The shown copies it keeps serve both to detect a change and as the
 * numbers that paint draws. The controls have to exist before the tick is subscribed or the card
 * is laid out, because refreshFromModel and resized dereference them without a test.
 */
#include "SamplerSettingsOverlay.h"

#include "platform/linux/DesktopKeys.h"

#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

namespace
{
    // The first byte is the alpha: labels are white at about 85% (0xd9 is 217 of 255), numbers
    // white at 60% and the shade black at 60%.
    const juce::Colour labelColour { 0xd9ffffff };
    const juce::Colour valueColour { 0x99ffffff };
    const juce::Colour shadeColour { 0x99000000 };

    void colourTrack (juce::Slider& slider)
    {
        slider.setColour (juce::Slider::trackColourId, UiPalette::gold.withAlpha ((juce::uint8) 0x99));
        slider.setColour (juce::Slider::thumbColourId, UiPalette::gold);
        slider.setColour (juce::Slider::backgroundColourId, UiPalette::controlTrack);
    }
}

const juce::String SamplerSettingsOverlay::fadeName { "Default fade out" };
const juce::String SamplerSettingsOverlay::fadeDescription { "Default fade out for chops that have not set their own, all tracks (0 ms = off)" };
const juce::String SamplerSettingsOverlay::fadeTransactionName { "Chop Fade Out Change" };

SamplerSettingsOverlay::SamplerSettingsOverlay (const ViewContext& viewContext)
    : context (viewContext),
      host (viewContext.editor),
      cardFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont())
{
    // The card takes every click, so nothing beneath it reacts while it is shown.
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    createSliders();
    createToggleButtons();
    createScaleSlider();

    // The card holds the keys while it shows: a clicked switch does not keep them (Return would
    // flip it unseen), and the chop keys do not play behind the card.
    setWantsKeyboardFocus (true);

    // Runs after the three create calls because it reaches only the children added so far; a
    // control added later would still take the focus from the card.
    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }

    setVisible (false);
    // The callback holds a plain this. The subscription is declared after the controls, so it is
    // destroyed before them.
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refreshFromModel(); });
}

SamplerSettingsOverlay::~SamplerSettingsOverlay() = default;

void SamplerSettingsOverlay::createSliders()
{
    // The slider works in seconds: 0 to 0.5 in steps of 1 ms, with 5 ms as its reset value. Both
    // lambdas hold a plain this, so makeFadeSlider's callbacks test their SafePointer before
    // calling either.
    makeFadeSlider (maxFadeSeconds, 0.001f, 0.005f, fadeName, fadeDescription,
                    [this] (float seconds) { applyFadeLive (seconds); },
                    [this] (float seconds) { commitFade (seconds); });
}

void SamplerSettingsOverlay::makeFadeSlider (float maximum, float step, float resetValue, const juce::String& name,
                                             const juce::String& description, std::function<void (float)> applyLive,
                                             std::function<void (float)> commit)
{
    defaultFadeOutSlider = std::make_unique<TavikSlider> (juce::Slider::LinearHorizontal);
    auto& slider = *defaultFadeOutSlider;
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (0.0, maximum, step);
    slider.snapToWholeNumbers = false;
    slider.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);
    colourTrack (slider);

    const juce::Component::SafePointer<SamplerSettingsOverlay> safe (this);

    // A drag applies every value live and becomes one undo step from the value before it.
    slider.onDragStart = [safe]
    {
        if (safe == nullptr)
            return;

        safe->fadeDragging = true;
        // Kept so that onDragEnd can put the model back to this value before it commits.
        safe->fadeDragStartValue = (float) safe->defaultFadeOutSlider->getValue();
    };
    // Does nothing outside a drag, so a change made in another way leaves the description from
    // onMouseEnter in place.
    const auto showDragHint = [safe, name]
    {
        if (safe != nullptr && safe->fadeDragging)
            safe->context.hint().set (name + ": " + juce::String (safe->fadeMilliseconds()) + " ms");
    };
    // Inside a drag each value is only applied live; any other change that notifies is committed
    // at once. refreshFromModel sets the slider without notification, so a value coming from the
    // model does not return here as a new edit.
    slider.onValueChange = [safe, applyLive, commit, showDragHint]
    {
        if (safe == nullptr)
            return;

        const auto value = (float) safe->defaultFadeOutSlider->getValue();
        (safe->fadeDragging ? applyLive : commit) (value);
        showDragHint();
    };
    slider.onDragEnd = [safe, applyLive, commit]
    {
        if (safe == nullptr || ! safe->fadeDragging)
            return;

        safe->fadeDragging = false;
        // Rewinds the model before the commit. For a drag from 5 to 20 ms the model already holds
        // 20 from the live calls; setting 5 first lets the commit record 5 to 20 instead of a step
        // that changes nothing. The end value is still in the slider.
        applyLive (safe->fadeDragStartValue);
        commit ((float) safe->defaultFadeOutSlider->getValue());
    };
    slider.onMouseEnter = [safe, description]
    {
        if (safe != nullptr)
            safe->context.hint().set (description + " (" + juce::String (safe->fadeMilliseconds()) + " ms" + ")");
    };
    slider.onMouseDrag = showDragHint;
    slider.onMouseExit = [safe]
    {
        if (safe != nullptr)
            safe->context.hint().set ({});
    };

    addAndMakeVisible (slider);
    slider.setComponentID ("defaultFadeOutSlider");
}

// Builds a button into the given member and returns it so the caller can adjust it further. The
// two colour pairs are each other's reverse, gold on dark and dark on gold. The action receives
// the card as an argument after the SafePointer test, so the callers' lambdas need no capture.
TavikControlButton& SamplerSettingsOverlay::addSwitch (std::unique_ptr<TavikControlButton>& button, const juce::String& text,
                                                       const juce::String& id, const juce::String& hint,
                                                       std::function<void (SamplerSettingsOverlay&)> action)
{
    button = std::make_unique<TavikControlButton> (text, UiPalette::gold);
    button->setComponentID (id);
    button->customFill = UiPalette::controlTrack;
    button->customDownFill = UiPalette::gold;
    button->customText = UiPalette::gold;
    button->customDownText = UiPalette::controlTrack;
    button->useCustomColours = true;

    const juce::Component::SafePointer<SamplerSettingsOverlay> safe (this);
    button->onClick = [safe, action]
    {
        if (safe != nullptr)
            action (*safe);
    };
    button->onHighlightChanged = [safe, hint] (bool isOver)
    {
        if (safe != nullptr)
            safe->context.hint().set (isOver ? hint : juce::String());
    };

    addAndMakeVisible (*button);
    return *button;
}

void SamplerSettingsOverlay::createToggleButtons()
{
    // Each switch refreshes the card right after its command, so the new state shows without
    // waiting for the next tick. The fill follows the model's flag and not the mouse press, which
    // is why showPressed is turned off for the three switches.
    addSwitch (hdResampleButton, "HD Resample", "hdResampleButton",
               "HD resample on import: slower but higher quality sample rate conversion",
               [] (SamplerSettingsOverlay& card)
               {
                   card.context.commands.settings.toggleHdResampleOnImport();
                   card.refreshFromModel();
               }).showPressed = false;
    addSwitch (gainStageButton, "Gain Stage", "gainStageButton",
               "Gain stage: " + juce::String (-1.5, 1) + " dB pre-stretch gain reduction",
               [] (SamplerSettingsOverlay& card) { card.context.commands.settings.toggleGainStage(); card.refreshFromModel(); })
        .showPressed = false;
    addSwitch (limiterButton, "Limiter", "limiterButton", "Limiter: post-stretch hard limiter preventing clipped output",
               [] (SamplerSettingsOverlay& card) { card.context.commands.settings.toggleLimiter(); card.refreshFromModel(); })
        .showPressed = false;
    addSwitch (closeButton, "Close", "samplerSettingsClose", "Close the sampler settings",
               [] (SamplerSettingsOverlay& card)
               {
                   // Cleared before onClose runs, so the Close hint does not depend on a mouse
                   // exit arriving once the card is hidden.
                   card.context.hint().set ({});

                   if (card.onClose != nullptr)
                       card.onClose();
               });
}

void SamplerSettingsOverlay::createScaleSlider()
{
    scaleSlider = std::make_unique<ScaleSlider>();
    auto& slider = *scaleSlider;
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The top of 400 is also what getScaleShade relies on when it treats a fit above 399 as
    // nothing to shade.
    slider.setRange (50.0, 400.0, 10.0);
    slider.snapToWholeNumbers = false;
    slider.setScrollWheelEnabled (false);
    slider.setComponentID ("scaleSlider");
    colourTrack (slider);
    // Set without notification and before the callbacks are attached, so building the card does
    // not store a scale.
    slider.setValue (host.getScalePercent(), juce::dontSendNotification);

    const juce::Component::SafePointer<SamplerSettingsOverlay> safe (this);

    slider.getLargestFittingScale = [safe] { return safe != nullptr ? safe->host.getLargestFittingScale() : 50; };
    slider.onScaleChosen = [safe] (int percent)
    {
        if (safe != nullptr)
            safe->host.setStoredScale (percent);
    };
    // The presses that make up a double-click go through mouseDown first and may already have
    // stored a scale. Clearing comes after them and wins, and the hint then reads the scale that
    // results.
    slider.onDoubleClick = [safe]
    {
        if (safe == nullptr)
            return;

        safe->host.clearStoredScale();
        safe->context.hint().set ("Scale: Auto " + juce::String (safe->host.getScalePercent()) + "%");
    };
    slider.onMouseEnter = [safe]
    {
        if (safe == nullptr)
            return;

        auto& shell = safe->host;
        // A stored percent of 0 means that no scale was chosen and the automatic one applies, so
        // the hint then reads, for example, "(100% Auto)".
        safe->context.hint().set ("Plugin window scale for this computer (" + juce::String (shell.getScalePercent()) + "%"
                                  + (shell.getStoredScalePercent() == 0 ? " Auto" : "") + "). Double-click to return to Auto");
    };
    slider.onMouseDrag = [safe]
    {
        // ScaleSlider applies the new position before it calls onMouseDrag, so both the value and
        // clampedToFit belong to the current mouse position.
        if (safe != nullptr)
            safe->context.hint().set ("Scale: " + juce::String (juce::roundToInt (safe->scaleSlider->getValue())) + "%"
                                  + (safe->scaleSlider->clampedToFit ? " (largest that fits this screen)" : ""));
    };
    slider.onMouseExit = [safe]
    {
        if (safe != nullptr)
            safe->context.hint().set ({});
    };

    addAndMakeVisible (slider);
}

void SamplerSettingsOverlay::applyFadeLive (float seconds)
{
    context.commands.settings.setDefaultFadeOutLive (juce::jlimit (0.0f, maxFadeSeconds, seconds));
}

void SamplerSettingsOverlay::commitFade (float seconds)
{
    // Clamped to the same range as the live path, so a drag cannot commit a value that differs
    // from the one last heard.
    context.commands.settings.commitDefaultFadeOut (juce::jlimit (0.0f, maxFadeSeconds, seconds), fadeTransactionName);
}

int SamplerSettingsOverlay::fadeMilliseconds() const
{
    // Reads the slider and not the model, so hints follow the thumb. Rounding matters because a
    // stored step can lie just under its decimal value: 0.029 must read 29, not 28.
    return juce::roundToInt (defaultFadeOutSlider->getValue() * 1000.0);
}

void SamplerSettingsOverlay::refreshFromModel()
{
    const auto& session = context.session;
    const auto fade = session.samplerEngineConfig.chopFadeOutSeconds.load();
    const auto fadeChanged = ! (fade == shownFadeOutSeconds);   // a NaN on either side counts as a change

    if (fadeChanged)
    {
        // Starts at -1, outside the 0 to 0.5 range the card sends, so the first refresh fills in
        // the slider and the number. It is updated during a drag too, which keeps the number
        // moving, while the slider itself is left to the mouse.
        shownFadeOutSeconds = fade;

        if (! fadeDragging)
            defaultFadeOutSlider->setValue (fade, juce::dontSendNotification);
    }

    // Compares first so that an unchanged switch costs no repaint, at up to 30 calls a second.
    const auto showSwitch = [] (TavikControlButton& button, bool on)
    {
        if (button.filled != on)
        {
            button.filled = on;
            button.repaint();
        }
    };
    // The three flags are stored in the opposite sense to the labels: a true fastResampleOnImport
    // means that HD Resample is off, and a true disableLimiter means that Limiter is off.
    showSwitch (*hdResampleButton, ! context.status.fastResampleOnImport.load());
    showSwitch (*gainStageButton, ! session.disableGainReduction.load());
    showSwitch (*limiterButton, ! session.disableLimiter.load());

    if (fadeChanged)
        repaint (fadeValueArea.getIntersection (getLocalBounds()));

    const auto scale = host.getScalePercent();
    const auto autoScale = host.getStoredScalePercent() == 0;
    const auto fit = host.getLargestFittingScale();

    // The largest fitting scale is compared as well because the shade depends on it: moving to a
    // smaller screen can change it while the scale stays the same.
    if (scale == shownScalePercent && autoScale == shownAutoScale && fit == shownFitScalePercent)
        return;

    shownScalePercent = scale;
    shownAutoScale = autoScale;
    shownFitScalePercent = fit;

    if (! scaleSlider->isDragging)
        scaleSlider->setValue (scale, juce::dontSendNotification);

    // The row spans the label, the slider with its shade and the number, so one repaint covers all
    // that these three values affect.
    repaint (scaleRow.expanded (2, 1).getIntersection (getLocalBounds()));
}

void SamplerSettingsOverlay::visibilityChanged()
{
    // Shown, it is right at once; the tick keeps it so while it stays shown.
    if (isVisible())
        refreshFromModel();

    // Being visible is not enough: a parent may still be hidden, and JUCE expects a component to
    // be on screen when it takes the focus.
    if (isShowing())
        grabKeyboardFocus();
}

// Ctrl (undo, redo) still reaches the screen; every other key stops here.
bool SamplerSettingsOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // True consumes the key and false passes it on to the parent: Space stops here, Ctrl+Z goes
    // through.
    return ! DesktopKeys::isPrimaryDown (mods) && ! mods.isCtrlDown();
}

bool SamplerSettingsOverlay::keyStateChanged (bool)
{
    // Consumes key up and down changes whatever the modifiers, so parents that track held keys
    // through this callback are not told of them.
    return true;
}

void SamplerSettingsOverlay::resized()
{
    // The card has a fixed size and is centred; in a smaller window the origin turns negative and
    // the card runs over on both sides. The sections start 63 apart (header 15, row 30, gap 18),
    // and the Close button ends at 246 + 24 = 270, which is cardHeight.
    const auto x0 = (getWidth() - cardWidth) / 2;
    const auto y0 = (getHeight() - cardHeight) / 2;

    cardArea = { x0, y0, cardWidth, cardHeight };
    panelArea = cardArea.expanded (panelPadding);
    titleRow = { x0, y0, cardWidth, 30 };
    fadesHeaderRow = { x0, y0 + 48, cardWidth, 15 };
    fadeRow = { x0, y0 + 63, cardWidth, 30 };
    displayHeaderRow = { x0, y0 + 111, cardWidth, 15 };
    scaleRow = { x0, y0 + 126, cardWidth, 30 };
    engineHeaderRow = { x0, y0 + 174, cardWidth, 15 };
    // The part of the row to repaint when the number changes. It reaches 2 pixels past the row on
    // the right and 1 above and below, to take in the edges of the glyphs.
    fadeValueArea = { fadeRow.getRight() - 58, fadeRow.getY() - 1, 60, 32 };

    // Both sliders end 364 from the left edge, which leaves 56 of the 420 for the number drawn at
    // the right.
    defaultFadeOutSlider->setBounds (x0 + labelWidth, y0 + 63, 364 - labelWidth, 30);
    scaleSlider->setBounds (x0 + labelWidth, y0 + 126, 364 - labelWidth, 30);
    hdResampleButton->setBounds (x0, y0 + 198, 133, 24);
    // The switches are 133 wide with gaps of 10, so the last one ends at 286 + 133 = 419, just
    // inside the card.
    gainStageButton->setBounds (x0 + 143, y0 + 198, 133, 24);
    limiterButton->setBounds (x0 + 286, y0 + 198, 133, 24);
    closeButton->setBounds (x0 + cardWidth / 2 - 60, y0 + 246, 120, 24);
}

void SamplerSettingsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, backdropAlpha)));

    // The rows sit on a panel of their own: what lies under the card (tiles, the waveform) only
    // dims around it, never shows through the texts and controls.
    const auto panel = panelArea.toFloat();
    g.setColour (UiPalette::cardBackground);
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (UiPalette::cardOutline);
    g.drawRoundedRectangle (panel, 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (cardFont.withHeight (20.0f).withExtraKerningFactor (0.04f));
    g.drawText ("Sampler Settings", titleRow, juce::Justification::centredLeft, true);

    g.setColour (UiPalette::gold);
    g.setFont (cardFont.withHeight (13.0f).withExtraKerningFactor (0.1f));
    g.drawText ("FADES", fadesHeaderRow, juce::Justification::centredLeft, true);
    g.drawText ("ENGINE", engineHeaderRow, juce::Justification::centredLeft, true);
    g.drawText ("DISPLAY", displayHeaderRow, juce::Justification::centredLeft, true);

    g.setColour (labelColour);
    g.setFont (cardFont.withHeight (14.0f));
    g.drawText ("Default Fade Out", fadeRow.withWidth (labelWidth), juce::Justification::centredLeft, true);
    g.drawText (shownAutoScale ? "Scale (Auto)" : "Scale", scaleRow.withWidth (labelWidth), juce::Justification::centredLeft, true);

    g.setColour (valueColour);
    g.setFont (cardFont.withHeight (12.0f));
    g.drawText (juce::String (juce::roundToInt (shownFadeOutSeconds * 1000.0f)) + " ms", fadeRow, juce::Justification::centredRight, true);

    // Left out until the first refresh has replaced the initial -1.
    if (shownScalePercent > 0)
        g.drawText (juce::String (shownScalePercent) + "%", scaleRow, juce::Justification::centredRight, true);
}

juce::Rectangle<int> SamplerSettingsOverlay::getScaleShade() const
{
    // Below 1 means that no fit has been read yet; 400 or more means that the whole track can be
    // chosen.
    if (shownFitScalePercent < 1 || shownFitScalePercent > 399)
        return {};

    auto& slider = *scaleSlider;
    const auto position = (float) slider.getPositionOfValue (shownFitScalePercent);
    const auto radius = (float) slider.getLookAndFeel().getSliderThumbRadius (slider);
    // Starts half a thumb radius past the centre of the largest fitting value, so a thumb resting
    // there stays mostly clear. With the slider at x 130 and ending at 364, position 100 and
    // radius 8 give 130 + 104 = 234 and a width of 130.
    const auto left = slider.getX() + (int) (position + radius / 2.0f);
    return { left, slider.getY(), juce::jmax (0, slider.getRight() - left), slider.getHeight() };
}

void SamplerSettingsOverlay::paintOverChildren (juce::Graphics& g)
{
    // Scales past the largest that fits this display cannot be chosen.
    if (const auto shade = getScaleShade(); ! shade.isEmpty())
    {
        g.setColour (shadeColour);
        g.fillRect (shade);
    }
}
