/*
 * Builds the chop edit panel's child controls in a single constructor pass. Small factories set
 * the colours and text limits, then add stores the control in its slot and attaches it to the
 * panel, so the order of the calls decides which control lies on top where two overlap. The row
 * arrays share one parameter number as their index. Bounds and callbacks are left unset, so a
 * control does nothing useful until the panel has connected and placed it.
 */
#include "ChopEditControls.h"

#include "ChopEditGlyph.h"
#include "ChopEditTexts.h"

#include "commands/ChopOffsets.h"
#include "ui/chopgraph/ChopAutomationCurve.h"
#include "ui/widgets/UiPalette.h"

#include "BinaryData.h"

namespace
{
    const auto ink = UiPalette::peach;
    const auto shade = UiPalette::controlTrack;

    // Both icons must stay char arrays, since their length is taken with sizeof; a pointer would
    // give the size of the pointer.
    const char checkIcon[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="23" height="18" viewBox="0 0 23 18">)"
                             R"(<path fill="none" stroke="#4BDE80" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" d="M3 9.5L8.8 15L20 3.5"/></svg>)";
    const char crossIcon[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">)"
                             R"(<path fill="none" stroke="#EA646D" stroke-width="2.2" stroke-linecap="round" d="M4 4L14 14M14 4L4 14"/></svg>)";

    // The slot takes ownership before the panel sees the component, because a JUCE parent does not
    // own its children. The returned reference lets the caller set one more property in the same
    // statement.
    template <typename Control>
    Control& add (juce::Component& panel, std::unique_ptr<Control>& slot, std::unique_ptr<Control> control)
    {
        slot = std::move (control);
        panel.addAndMakeVisible (*slot);
        return *slot;
    }

    // The panel's text buttons: peach on brown, inverted while active.
    std::unique_ptr<TavikControlButton> textButton (const juce::String& text, bool pressHighlight)
    {
        auto button = std::make_unique<TavikControlButton> (text, ink);
        button->useCustomColours = true;
        button->customFill = shade;
        button->customDownFill = ink;
        button->customText = ink;
        button->customDownText = shade;
        // Only the RESET buttons pass true here.
        button->showPressed = pressHighlight;
        return button;
    }

    std::unique_ptr<TextInput> valueBox (const juce::Font& font, const juce::String& id)
    {
        auto box = std::make_unique<TextInput> (juce::String(), font, nullptr, 48.0f, 22.0f, 13.0f);
        box->setComponentID (id);
        box->maxTextLength = 7;
        box->backgroundColour = shade;
        box->outlineColour = juce::Colours::transparentBlack;
        box->hoverOutlineColour = juce::Colours::transparentBlack;
        box->textColour = ink;
        // The ink is given to the box, its look-and-feel and both JUCE colour ids, so the resting
        // label and the editor opened for typing look alike.
        box->inputLookAndFeel.textColour = ink;
        box->setColour (juce::Label::textColourId, ink);
        box->setColour (juce::TextEditor::textColourId, ink);
        box->setJustificationType (juce::Justification::centred);
        return box;
    }

    std::unique_ptr<ChopEditSettingTile> tile (int glyph, const juce::String& label, const juce::String& id)
    {
        auto made = std::make_unique<ChopEditSettingTile> (glyph, label, shade, ink, ink, shade);
        made->setComponentID (id);
        return made;
    }
}

ChopEditControls::ChopEditControls (juce::Component& panel, const juce::Font& labelFont, const ViewContext& context)
{
    for (int p = 0; p < 4; ++p)
    {
        const auto& words = ChopEditTexts::row (p);
        const auto& range = ChopOffsets::get (p);

        auto& knob = add (panel, offsetKnobs[(size_t) p], std::make_unique<TavikRotaryKnob> (words.label, labelFont));
        knob.setComponentID (words.knobId);
        // The step stays 0.1 in every playback mode; rounding to whole steps outside ADVANCE is
        // done by the panel when the value changes.
        knob.slider->setRange (range.low, range.high, 0.1);
        // Double-clicking returns the knob to 0, the same value that RESET applies.
        knob.slider->setDoubleClickReturnValue (true, 0.0);

        add (panel, offsetInputs[(size_t) p], valueBox (labelFont, words.inputId));
        add (panel, incrementButtons[(size_t) p], std::make_unique<ChopEditArrowButton> (true, ink));
        add (panel, decrementButtons[(size_t) p], std::make_unique<ChopEditArrowButton> (false, ink));
        // EXPLORE and RESET exist for every row and later get the same bounds; the panel decides
        // by visibility which one can be seen.
        add (panel, exploreButtons[(size_t) p], textButton ("EXPLORE", false));
        add (panel, resetButtons[(size_t) p], textButton ("RESET", true));
    }

    add (panel, exploreSaveButton, textButton ("SAVE", false)).filled = true;
    add (panel, exploreCancelButton, textButton ("CANCEL", false));
    // The creation order differs from the order on screen, where hold comes before overlap. The
    // panel assigns the slots when it lays the tiles out.
    add (panel, reverseTile, tile (reverseGlyph, "REVERSE", "chopEditReverseTile"));
    add (panel, loopTile, tile (loopGlyph, "LOOP", "chopEditLoopTile"));
    add (panel, overlapTile, tile (overlapGlyph, "SELF\nOVERLAP", "chopEditOverlapTile"));
    add (panel, holdTile, tile (holdGlyph, "HOLD", "chopEditHoldTile"));

    add (panel, renameButton, std::make_unique<CircleIconButton> (BinaryData::pencil_edit_icon_svg,
                                                                  (size_t) BinaryData::pencil_edit_icon_svgSize, 9.9f, 9.9f))
        .showCircle = false;

    auto& name = add (panel, nameInput, std::make_unique<TextInput> (juce::String(), labelFont, nullptr, 150.0f, 22.0f, 14.0f));
    // A name can be 48 characters long, against 7 for a value box. The transparent fill and
    // outlines below let the field sit in the header like plain text.
    name.maxTextLength = 48;
    name.backgroundColour = juce::Colours::transparentBlack;
    name.outlineColour = juce::Colours::transparentBlack;
    name.hoverOutlineColour = juce::Colours::transparentBlack;
    name.textColour = ink;
    name.inputLookAndFeel.textColour = ink;
    name.inputLookAndFeel.showFocusOutline = false;

    // The minus one leaves the literal's terminating zero out of the SVG data.
    add (panel, renameConfirmButton, std::make_unique<CircleIconButton> (checkIcon, sizeof (checkIcon) - 1, 9.9f, 8.1f));
    add (panel, renameCancelButton, std::make_unique<CircleIconButton> (crossIcon, sizeof (crossIcon) - 1, 8.1f, 8.1f));

    add (panel, simpleModeButton, textButton ("SIMPLE", false)).setComponentID ("chopEditModeSimple");
    add (panel, advanceModeButton, textButton ("ADVANCE", false)).setComponentID ("chopEditModeAdvance");
    add (panel, automationModeButton, textButton ("AUTOMATION", false)).setComponentID ("chopEditModeAutomation");

    // Lanes use the same numbers as the offset rows, so lane 3 takes its label from row 3, volume.
    for (int p = 0; p < 4; ++p)
        add (panel, laneButtons[(size_t) p], std::make_unique<BasicControlButton> (ChopEditTexts::row (p).label, ChopAutomationCurve::laneColour (p)));

    add (panel, clearLaneButton, std::make_unique<BasicControlButton> ("CLEAR", juce::Colour (0xff9c968f)));
    add (panel, fullRangeButton, std::make_unique<BasicControlButton> ("FULL", ink));
    // Both graphs read the model through the context. They still need showSavedChop from the panel
    // to learn which chop to draw.
    add (panel, automationGraph, std::make_unique<ChopAutomationMiniGraph> (context));
    add (panel, envelopeGraph, std::make_unique<ChopEnvelopeGraph> (context));

    // The fill and ink pairs are swapped between off and on, so a button whose page is open
    // appears inverted.
    add (panel, envelopeToggle, std::make_unique<ChopEditGlyphButton> (envelopeGlyph, shade, ink, ink, shade));
    add (panel, settingsToggle, std::make_unique<ChopEditGlyphButton> (settingsGlyph, shade, ink, ink, shade))
        .setComponentID ("chopEditSettingsToggle");
}

// Any number other than 1 or 2 gives the SIMPLE button, so an unknown mode still yields a valid
// reference.
TavikControlButton& ChopEditControls::modeButton (int mode) const noexcept
{
    return mode == 1 ? *advanceModeButton : (mode == 2 ? *automationModeButton : *simpleModeButton);
}
