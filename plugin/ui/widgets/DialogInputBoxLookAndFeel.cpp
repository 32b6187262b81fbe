/*
 * Draws a label's idle text or, while the label is being edited, shapes its editor instead. The
 * choice is made in drawLabel, so the editor is placed and coloured anew each time the label is
 * painted. Both ways measure from boxTop, which the owner must set before the first paint, so the
 * idle text and the editor share one box.
 */
#include "ui/widgets/DialogInputBoxLookAndFeel.h"

#include "ui/widgets/FontOptions.h"

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour transparent { 0x00000000 };
const juce::Colour selectionColour { 0xffadd8e6 };

// The editor sits a little below the box's top edge, so its text lines up with the idle text.
constexpr float editorDrop = 3.75f;
}

DialogInputBoxLookAndFeel::DialogInputBoxLookAndFeel()
    : textFont (FontOptions (fontHeight).toFont())
{
    setColour (juce::Label::textColourId, black);
    setColour (juce::TextEditor::textColourId, black);
}

DialogInputBoxLookAndFeel::~DialogInputBoxLookAndFeel() = default;

juce::Font DialogInputBoxLookAndFeel::sizedFont() const
{
    auto font = textFont;
    // The public textFont may have another height, so the copy is brought to fontHeight.
    font.setHeight (fontHeight);
    return font;
}

void DialogInputBoxLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Takes the place of the framework's outline; a transparent colour and a thickness of 0 leave
    // no line.
    g.setColour (transparent);
    g.drawRect (0, 0, width, height, 0);
}

void DialogInputBoxLookAndFeel::shapeEditor (juce::Label& label, juce::TextEditor& editor) const
{
    // Every call leaves the editor as it was when nothing changed, so painting does not loop.
    editor.setBounds (0, (int) (boxTop + editorDrop), label.getWidth(), (int) ((float) label.getHeight() - boxTop));
    editor.setFont (sizedFont());
    // A new text colour id does not reach text already in the editor, so that text is recoloured
    // separately.
    editor.applyColourToAllText (black);
    editor.setColour (juce::TextEditor::textColourId, black);
    editor.setColour (juce::TextEditor::backgroundColourId, transparent);
    editor.setColour (juce::TextEditor::outlineColourId, transparent);
    editor.setColour (juce::TextEditor::highlightedTextColourId, black);
    editor.setColour (juce::TextEditor::highlightColourId, selectionColour);
}

void DialogInputBoxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (black);
    g.setFont (sizedFont());

    if (auto* editor = label.getCurrentTextEditor())
    {
        shapeEditor (label, *editor);
        // The editor shows the text itself and its background is transparent, so idle text drawn
        // here would show through behind it.
        return;
    }

    // Always black: a disabled field is not dimmed.
    const auto width = label.getWidth(), height = label.getHeight();
    // With boxTop 14, an inset of 5 and a label of 100 x 40 the text gets 90 x 16 from (5, 19). In
    // a label too small for the insets the size ends at 0 instead of going negative.
    const auto top = juce::jmin ((int) boxTop, height);
    g.drawText (label.getText(),
                textInset, top + textInset,
                juce::jmax (0, width - 2 * textInset), juce::jmax (0, height - top - 2 * textInset),
                juce::Justification::centredLeft, true);
}

juce::Font DialogInputBoxLookAndFeel::getLabelFont (juce::Label&)
{
    return sizedFont();
}
