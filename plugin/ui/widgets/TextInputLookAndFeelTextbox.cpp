/*
 * Draws the closed field's text itself, but only restyles the editor once one is open. The field's
 * paint() calls drawLabel(), so the open editor is styled again at each such repaint. Text colour
 * comes from this object, while font and justification come from the label.
 */
#include "TextInputLookAndFeelTextbox.h"

TextInputLookAndFeelTextbox::TextInputLookAndFeelTextbox()
{
    setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::textColourId, textColour);
}

TextInputLookAndFeelTextbox::~TextInputLookAndFeelTextbox() = default;

juce::Rectangle<float> TextInputLookAndFeelTextbox::textArea (int width, int height) const noexcept
{
    // A 200 by 24 label gives a 190 by 14 area at (5, 5); a label narrower than both insets gives
    // width 0, not a negative one.
    return { (float) textInset.horizontal, (float) textInset.vertical,
             (float) juce::jmax (0, width - 2 * textInset.horizontal),
             (float) juce::jmax (0, height - 2 * textInset.vertical) };
}

void TextInputLookAndFeelTextbox::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // This outline uses its own grey, so the transparent outline colour set in styleOpenEditor()
    // does not hide it.
    if (showFocusOutline && editor.isEnabled() && editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (juce::Colour (0x80808080));
        g.drawRect (juce::Rectangle<float> ((float) width, (float) height), 1.0f);
    }
}

void TextInputLookAndFeelTextbox::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (auto* editor = label.getCurrentTextEditor())
    {
        // Drawing the label's text as well would show it through the editor's transparent
        // background.
        styleOpenEditor (*editor);
        return;
    }

    g.setColour (textColour);
    g.setFont (label.getFont());
    g.drawText (label.getText(), textArea (label.getWidth(), label.getHeight()), label.getJustificationType(), true);
}

void TextInputLookAndFeelTextbox::styleOpenEditor (juce::TextEditor& editor) const
{
    editor.applyColourToAllText (textColour, true);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::highlightedTextColourId, textColour);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colours::lightblue);
}
