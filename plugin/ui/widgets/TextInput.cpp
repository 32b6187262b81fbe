/*
 * Runs an edit from click to commit or discard on top of juce::Label, which opens and closes the
 * editor and holds the committed text. Keystrokes pass through textEditorTextChanged(), and
 * lastReportedText remembers what onChange last received, so an unchanged text is not reported
 * again. A click elsewhere takes the same path as Return, with committingFromOutsideClick telling
 * the two apart. Owner callbacks may delete the field, so they run last or behind a SafePointer
 * check.
 */
#include "TextInput.h"

#include "ui/widgets/TextInputRepeatPasteFilter.h"

TextInput::TextInput (const juce::String& text, const juce::Font& fieldFont, std::function<void (const juce::String&)> changed,
                      float width, float height, float fontHeight)
    : juce::Label ({}, text),
      textFont (fieldFont.withHeight (fontHeight)),
      onChange (std::move (changed))
{
    setLookAndFeel (&inputLookAndFeel);
    setBounds (0, 0, (int) width, (int) height);
    // Single and double clicks open the editor; the final false means losing focus does not
    // discard the text.
    setEditable (true, true, false);
    setFont (textFont);
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::TextEditor::textColourId, textColour);

    lastReportedText = text;

    // The owner hears the initial text during construction, so its callback must not rely on
    // already holding a pointer to this field.
    if (onChange != nullptr)
        onChange (lastReportedText);
}

TextInput::~TextInput()
{
    setLookAndFeel (nullptr);
}

void TextInput::mouseEnter (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

    repaint();
}

void TextInput::mouseExit (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::NormalCursor);

    repaint();
}

void TextInput::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (box, cornerSize);

    const auto hovered = ! isBeingEdited() && isMouseOver (true);
    g.setColour (hovered ? hoverOutlineColour : outlineColour);
    // The half-pixel inset keeps the one-pixel stroke inside the bounds: at width 100 it runs from
    // 0.5 to 99.5 and covers whole pixels.
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, box.getWidth() - 1.0f, box.getHeight() - 1.0f,
                            cornerSize, 1.0f);

    setColour (juce::Label::textColourId, textColour);
    getLookAndFeel().drawLabel (g, *this);
}

void TextInput::inputAttemptWhenModal()
{
    // Committing runs owner code that may delete this field, so the flag is cleared only if it
    // survives.
    juce::Component::SafePointer<TextInput> alive (this);
    committingFromOutsideClick = true;

    // Losing focus keeps the changes, so a click elsewhere commits the edit. The framework then
    // hands the click on: a click on a second field opens it.
    if (auto* textEditor = getCurrentTextEditor())
        textEditorReturnKeyPressed (*textEditor);

    if (alive != nullptr)
        committingFromOutsideClick = false;
}

juce::TextEditor* TextInput::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();

    if (rejectRepeatedPaste)
        textEditor->setInputFilter (new TextInputRepeatPasteFilter (maxTextLength), true);
    else
        textEditor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxTextLength, {}), true);

    textEditor->setMouseCursor (juce::MouseCursor::IBeamCursor);
    textEditor->setJustification (getJustificationType());

    const auto editorBorder = textEditor->getBorder();
    textEditor->setBorder ({ 0, editorBorder.getLeft(), 0, editorBorder.getRight() });
    // The border and the indent add up to textIndent: a left border of 1 with textIndent 5 gives
    // an indent of 4. A wider border leaves no indent.
    textEditor->setIndents (juce::jmax (0, textIndent - editorBorder.getLeft()), 0);

    textEditor->setColour (juce::TextEditor::textColourId, textColour);
    recolourEditorText (*textEditor);
    return textEditor;
}

void TextInput::textWasEdited()
{
    setColour (juce::Label::textColourId, textColour);
}

void TextInput::editorShown (juce::TextEditor* textEditor)
{
    juce::Label::editorShown (textEditor);

    // Typing goes to the end of the text rather than replacing it.
    textEditor->moveCaretToEnd();
}

void TextInput::textEditorTextChanged (juce::TextEditor& textEditor)
{
    recolourEditorText (textEditor);

    const auto text = textEditor.getText();

    if (text != lastReportedText && onChange != nullptr)
    {
        // Stored before the call, so a change made inside the callback is compared with the new
        // text.
        lastReportedText = text;
        const auto callback = onChange;   // it may delete this field
        callback (text);
    }
}

void TextInput::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    juce::Component::SafePointer<TextInput> alive (this);
    // The label takes over the text and closes the editor first, so onCommit can read the result
    // with getText(). It runs even when the text did not change.
    juce::Label::textEditorReturnKeyPressed (textEditor);

    if (alive == nullptr || (committingFromOutsideClick && ! notifyCommitOnClickAway))
        return;

    if (onCommit != nullptr)
    {
        const auto callback = onCommit;   // it may delete this field
        callback();
    }
}

void TextInput::textEditorEscapeKeyPressed (juce::TextEditor& textEditor)
{
    juce::Component::SafePointer<TextInput> alive (this);
    juce::Label::textEditorEscapeKeyPressed (textEditor);   // the field shows the text from before the edit

    // If "ab" was edited to "abc", the owner last heard "abc"; Escape restores "ab", which differs
    // and is reported.
    if (alive != nullptr && escapeTakesBackLiveEdits && getText() != lastReportedText && onChange != nullptr)
    {
        lastReportedText = getText();
        const auto callback = onChange;   // it may delete this field
        callback (lastReportedText);
    }
}

void TextInput::recolourEditorText (juce::TextEditor& textEditor) const
{
    // An editor's colour id affects only text added later, so text already there is recoloured
    // separately.
    textEditor.applyColourToAllText (textColour, true);
    textEditor.setColour (juce::TextEditor::textColourId, textColour);
}
