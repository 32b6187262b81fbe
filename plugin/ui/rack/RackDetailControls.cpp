/*
 * Creates the knobs and switches of all effects once, as hidden children of the owner, and
 * afterwards only places, updates and shows them. The page tables say which controls exist, and
 * layOut and refresh take the rack as the source of places and values. User actions leave through
 * the callbacks, while refresh writes values without notification, so showing a rack never starts
 * an edit. The click and drag handlers hold this object's address, so it must stay in place while
 * the controls live.
 */
#include "RackDetailControls.h"

#include "RackValueText.h"

#include "ui/widgets/UiPalette.h"

namespace
{
    // The inset counts from the right edge to the button's left side: at a width of 600 the button
    // spans 520 to 584, leaving 16 pixels.
    constexpr int enableWidth = 64, enableInset = 80, titleRowY = 52, titleRowHeight = 22;

    juce::Rectangle<int> knobBounds (int column)
    {
        return { RackPages::firstColumnX + RackPages::columnPitch * column, RackPages::knobY,
                 RackPages::knobWidth, RackPages::knobHeight };
    }
}

// Keeps the toggle state and the fill in step. The toggle is set silently, so no click handler
// runs, and only a changed fill repaints.
void RackDetailControls::setLit (TavikControlButton& button, bool lit)
{
    button.setToggleState (lit, juce::dontSendNotification);

    if (button.filled != lit)
    {
        button.filled = lit;
        button.repaint();
    }
}

RackDetailControls::RackDetailControls (juce::Component& ownerComponent, const juce::Font& panelFont, Callbacks c)
    : owner (ownerComponent), font (panelFont), callbacks (std::move (c))
{
    buildEnableButton();

    for (const auto& page : RackPages::knobs())
        buildKnob (page);

    for (const auto& page : RackPages::switches())
        buildSwitch (page);
}

// The pressed look swaps the fill and text colours of the normal one.
void RackDetailControls::applySwitchColours (TavikControlButton& button)
{
    button.useCustomColours = true;
    button.customFill = UiPalette::controlTrack;
    button.customDownFill = UiPalette::peach;
    button.customText = UiPalette::peach;
    button.customDownText = UiPalette::controlTrack;
    button.repaint();
}

void RackDetailControls::buildEnableButton()
{
    enableButton = std::make_unique<TavikControlButton> ("Off", UiPalette::peach);
    enableButton->setComponentID ("rackDetailEnable");
    applySwitchColours (*enableButton);
    enableButton->onClick = [this] { callbacks.enableClicked(); };
    enableButton->onHighlightChanged = [this] (bool over)
    {
        callbacks.showHint (over ? "Toggle the selected effect on or off" : "");
    };
    // Added without being shown; refresh decides when it appears.
    owner.addChildComponent (*enableButton);
}

void RackDetailControls::buildKnob (const RackPages::Knob& page)
{
    // Every knob page must name a parameter that has knob settings, since the pointer is used
    // right below.
    const auto* parameter = RackParameterTable::findEffectParameter (page.parameterId);
    jassert (parameter != nullptr && ! parameter->knob.isEmpty());

    auto knob = std::make_unique<TavikRotaryKnob> (parameter->knob.name, font);
    auto& slider = *knob->slider;
    slider.setRange (parameter->low, parameter->high, parameter->knob.step);
    slider.snapToWholeNumbers = false;
    // A double click, or a single click with Alt held, returns the knob to its default.
    slider.setDoubleClickReturnValue (true, parameter->defaultValue(), juce::ModifierKeys::altModifier);

    // The skew is computed from the current range, so this has to follow setRange.
    if (parameter->knob.isSkewed())
        slider.setSkewFactorFromMidPoint (parameter->knob.middle);

    knob->knobLookAndFeel.arcFromZero = page.arcFromZero;

    slider.setValue (parameter->defaultValue(), juce::dontSendNotification);
    knob->valueToText = RackValueText::forParameter (*parameter);
    knob->setComponentID (page.componentId);

    // The handlers use the bare pointer because ownership moves into the list below; the knob
    // itself stays put when that list grows.
    auto* k = knob.get();
    knob->onDragStart = [this, k]
    {
        // A gesture that starts with no button down comes from the wheel. The answer is kept
        // because the button may already be up at the end, and start and end must report the same
        // kind.
        gestureByWheel = ! k->slider->mouseIsDown;
        callbacks.knobDragStarted (gestureByWheel);
    };
    // The page is captured by reference, so the page table has to outlive the knobs.
    knob->onValueChange = [this, &page, k] (double value)
    {
        callbacks.knobValueChanged (page, (float) value);
        callbacks.showHint (k->labelText + ": " + k->valueLineText());
    };
    knob->onDragEnd = [this] { callbacks.knobDragEnded (gestureByWheel); };
    knob->onMouseEnter = [this, k]
    {
        callbacks.showHint (k->labelText + ": " + k->valueLineText() + " (drag to change, double click to reset)");
    };
    knob->onMouseExit = [this] { callbacks.showHint ({}); };

    owner.addChildComponent (*knob);
    knobs.push_back ({ &page, parameter, std::move (knob) });
}

void RackDetailControls::buildSwitch (const RackPages::Switch& page)
{
    auto button = std::make_unique<TavikControlButton> (page.label, UiPalette::peach);
    button->setComponentID (page.componentId);
    button->segment = page.segment;
    applySwitchColours (*button);
    button->onClick = [this, &page] { callbacks.switchClicked (page); };
    button->onHighlightChanged = [this, &page] (bool over) { callbacks.showHint (over ? page.hint : ""); };

    owner.addChildComponent (*button);
    switches.push_back ({ &page, std::move (button) });
}

void RackDetailControls::layOut (int width, const Model::EffectsRack& rack, const std::function<int (int)>& titleWidth)
{
    enableButton->setBounds (width - enableInset, titleRowY, enableWidth, titleRowHeight);

    for (auto& k : knobs)
        k.knob->setBounds (knobBounds (RackPages::columnFor (*k.page, rack)));

    for (auto& s : switches)
    {
        const auto& place = s.page->place;
        // For a switch that follows the title, x is a gap added to that effect's title width;
        // otherwise it is an absolute position.
        const auto x = place.afterTitle ? titleWidth (s.page->effect) + place.x : place.x;
        s.button->setBounds (x, place.y, place.width, place.height);
    }
}

// A dimmed knob stays visible, but its slider and the slider's children no longer take the mouse.
// The flag is copied to the look and feel because that draws separately, and both components
// repaint.
void RackDetailControls::setDimmed (TavikRotaryKnob& knob, bool dimmed)
{
    if (knob.dimmed == dimmed)
        return;

    knob.dimmed = dimmed;
    knob.knobLookAndFeel.dimmed = dimmed;
    knob.slider->setInterceptsMouseClicks (! dimmed, ! dimmed);
    knob.repaint();
    knob.slider->repaint();
}

void RackDetailControls::refreshKnob (KnobControl& k, const Model::EffectsRack& rack, int shownEffect, int eqBand)
{
    auto& slider = *k.knob->slider;
    // The EQ knobs are shared by the bands, so the selected band decides which parameter is read.
    const auto value = RackPages::parameterFor (*k.page, eqBand).valueIn (rack);

    if (! juce::approximatelyEqual (slider.getValue(), value))
        slider.setValue (value, juce::dontSendNotification);

    const auto bounds = knobBounds (RackPages::columnFor (*k.page, rack));

    // A knob's column can change with the rack, so it may move here without a full layout. Empty
    // bounds mean layOut has not run yet, and the first placing is left to it.
    if (k.knob->getBounds() != bounds && ! k.knob->getBounds().isEmpty())
        k.knob->setBounds (bounds);

    setDimmed (*k.knob, RackPages::knobDimmed (*k.page, rack, eqBand));
    // Both conditions must hold: the knob belongs to the shown effect, and the rack's current
    // settings use it.
    k.knob->setVisible (k.page->effect == shownEffect && RackPages::knobApplies (*k.page, rack));
}

void RackDetailControls::refresh (const Model::EffectsRack& rack, int shownEffect, int eqBand)
{
    const auto* enabled = rack.getEnabledFlag (shownEffect);
    // An effect without an enabled flag counts as off.
    const auto on = enabled != nullptr && *enabled;
    const auto text = juce::String (on ? "On" : "Off");

    if (enableButton->text != text)
    {
        enableButton->text = text;
        enableButton->repaint();
    }

    setLit (*enableButton, on);
    // A negative effect means that none is shown, which hides the button.
    enableButton->setVisible (shownEffect >= 0);

    // Hidden knobs are updated too, so they already hold the right values when their effect is
    // selected.
    for (auto& k : knobs)
        refreshKnob (k, rack, shownEffect, eqBand);

    for (auto& s : switches)
    {
        setLit (*s.button, RackPages::switchLit (*s.page, rack, eqBand));
        s.button->setVisible (s.page->effect == shownEffect && RackPages::switchApplies (*s.page, rack, eqBand));
    }
}
