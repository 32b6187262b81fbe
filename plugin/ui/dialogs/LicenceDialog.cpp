#include "LicenceDialog.h"

#include "ui/widgets/EmbeddedTypefaces.h"

#include "BinaryData.h"

JuceDialogCodeEditorLookAndFeel::JuceDialogCodeEditorLookAndFeel()
{
    setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0xffcec9ff));
    setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xff000000));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff000000));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
}

LicenceDialog::LicenceDialog (juce::Component* associated)
    : ConfirmationDialog ("Licence Agreement", {}, associated, {}, "Ok"),
      textFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont().withHeight (14.0f))
{
    returnClicksDefault = true;
}

LicenceDialog::~LicenceDialog()
{
    // Before the rows go: a change of look lays the window out over its rows.
    setLookAndFeel (nullptr);
    codeEditor.setLookAndFeel (nullptr);
}

void LicenceDialog::createComponents()
{
    spacerAbove.setBounds (0, 0, 5, 5);
    addCustomComponent (&spacerAbove);

    codeEditor.setReadOnly (true);
    codeEditor.setFont (textFont);
    codeEditor.loadContent (juce::String::fromUTF8 (BinaryData::EULA_txt, BinaryData::EULA_txtSize));
    codeEditor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xffffffff));
    codeEditor.setLineNumbersShown (false);
    codeEditor.setScrollbarThickness (10);
    codeEditor.setLookAndFeel (&codeEditorLookAndFeel);
    codeEditor.setSize (width - 90, textHeight);
    hideSidewaysScrollbar();
    addCustomComponent (&codeEditor);

    spacerBelow.setBounds (0, 0, 5, 5);
    addCustomComponent (&spacerBelow);
}

// The agreement comes wrapped to the viewer's width, but the code editor reckons a line's width in
// digit widths, which overstates a proportional font: it would offer a short sideways scroll over
// text that already shows whole.
void LicenceDialog::hideSidewaysScrollbar()
{
    for (auto* child : codeEditor.getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && ! bar->isVertical())
            bar->setVisible (false);
}

void LicenceDialog::placeRows (int buttonRowTop)
{
    ConfirmationDialog::placeRows (buttonRowTop);
    codeEditor.setBounds (35, textTop, juce::jmax (0, getWidth() - 20) - 70, textHeight);
}
