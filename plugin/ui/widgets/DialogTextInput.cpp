/*
 * A captioned text field that reports its text while it is typed, not just on commit. Typing goes
 * through textEditorTextChanged to report, and lastReportedText holds back repeats. Return commits
 * through the base label, then opens the next sibling field or, if there is none, calls
 * returnCallback. A click outside takes the same path with a flag that stops it after the commit.
 * The commit may lead to the field's deletion, so the handlers watch themselves through a
 * SafePointer.
 */
#include "ui/widgets/DialogTextInput.h"

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour white { 0xffffffff };
}

DialogTextInput::DialogTextInput (const juce::String& text, TextCallback callback, const juce::String& captionText,
                                  float width, float height, float x, float y)
    : juce::Label ({}, text),
      textCallback (std::move (callback)),
      lastReportedText (text),
      caption (captionText),
      boxWidth (width),
      boxHeight (height)
{
    setLookAndFeel (&inputLookAndFeel);
    // Goes with the height added in setBounds: the caption takes the top captionHeight of the
    // label and the box lies below it.
    inputLookAndFeel.boxTop = captionHeight;

    setBounds ((int) x, (int) y, (int) width, (int) (height + captionHeight));
    // A single or a double click opens the editor; the last argument says that losing focus does
    // not discard the edit.
    setEditable (true, true, false);

    // The label hands its explicit colours on to the editor it creates.
    setColour (juce::Label::textColourId, black);
    setColour (juce::TextEditor::textColourId, black);

    // The callback runs before the constructor returns, so what it uses must already exist by
    // then.
    if (textCallback)
        textCallback (text);
}

DialogTextInput::~DialogTextInput()
{
    // The component holds just a pointer to the look-and-feel, so it is detached before that
    // object goes.
    setLookAndFeel (nullptr);
}

void DialogTextInput::mouseEnter (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DialogTextInput::mouseExit (const juce::MouseEvent&)
{
    if (! isBeingEdited())
        setMouseCursor (juce::MouseCursor::ParentCursor);
}

void DialogTextInput::paint (juce::Graphics& g)
{
    g.setColour (black);
    g.setFont (captionFont);
    g.drawText (caption, 0, 0, (int) boxWidth, (int) captionHeight, juce::Justification::left, true);

    g.setColour (white);
    g.fillRoundedRectangle (0.0f, captionHeight, boxWidth, boxHeight, 0.0f);
    g.setColour (black);
    // Moved in by half a pixel, so the one pixel line covers whole pixels inside the box.
    g.drawRoundedRectangle (0.5f, captionHeight + 0.5f, boxWidth - 1.0f, boxHeight - 1.0f, 0.0f, 1.0f);

    // Setting the colour it already has counts as no change, so this does not ask for another
    // repaint from within paint.
    setColour (juce::Label::textColourId, black);
    getLookAndFeel().drawLabel (g, *this);
}

juce::TextEditor* DialogTextInput::createEditorComponent()
{
    auto* ed = juce::Label::createEditorComponent();
    // The empty character list allows all characters, so just the length is limited. The editor
    // owns the filter because of the last argument.
    ed->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxTextLength, {}), true);
    ed->setMouseCursor (juce::MouseCursor::IBeamCursor);
    ed->applyColourToAllText (black);
    return ed;
}

void DialogTextInput::textWasEdited()
{
    setColour (juce::Label::textColourId, black);
}

void DialogTextInput::report (const juce::String& text)
{
    // Stored before the call, so a callback that leads back here is compared with the new text.
    lastReportedText = text;

    if (textCallback)
        textCallback (text);
}

void DialogTextInput::textEditorTextChanged (juce::TextEditor& ed)
{
    // Reports only: unlike a plain label, losing focus neither commits nor closes the editor.
    ed.applyColourToAllText (black);
    const auto text = ed.getText();

    if (text != lastReportedText && textCallback)
        report (text);
}

bool DialogTextInput::openNextField()
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return false;

    const auto& siblings = parent->getChildren();

    // Goes through the children after this one in their order in the parent, without wrapping
    // round. With field A, a button, a disabled field B and field C, Return in A opens C, and
    // Return in C finds none.
    for (auto index = siblings.indexOf (this) + 1; index < siblings.size(); ++index)
    {
        if (auto* next = dynamic_cast<DialogTextInput*> (siblings.getUnchecked (index));
            next != nullptr && next->isVisible() && next->isEnabled())
        {
            next->showEditor();
            return true;
        }
    }

    return false;
}

void DialogTextInput::textEditorReturnKeyPressed (juce::TextEditor& ed)
{
    const juce::Component::SafePointer<DialogTextInput> self (this);
    juce::Label::textEditorReturnKeyPressed (ed);

    // The order matters: self is tested before members are read, and the flag before
    // openNextField, which would already open an editor.
    if (self == nullptr || committingFromOutsideClick || openNextField())
        return;

    if (returnCallback)
    {
        // Called through a copy, since the callback may close the dialog and destroy this field,
        // and returnCallback with it, while it runs.
        const auto callback = returnCallback;
        callback();
    }
}

// If "a" was typed on to "abc", the base call restores "a"; the last report was "abc", so "a" is
// reported. Without a reported change nothing is sent.
void DialogTextInput::textEditorEscapeKeyPressed (juce::TextEditor& ed)
{
    const juce::Component::SafePointer<DialogTextInput> self (this);
    juce::Label::textEditorEscapeKeyPressed (ed);

    // Undoes what typing reported: the text from before the edit is reported again.
    if (self != nullptr && getText() != lastReportedText)
        report (getText());
}

void DialogTextInput::inputAttemptWhenModal()
{
    const juce::Component::SafePointer<DialogTextInput> self (this);
    // Up just for the commit below, where textEditorReturnKeyPressed reads it. If the commit
    // deletes the field, there is no flag left to lower, hence the test of self.
    committingFromOutsideClick = true;

    // Commits, but neither opens the next field nor presses the dialog's button.
    if (auto* ed = getCurrentTextEditor())
        textEditorReturnKeyPressed (*ed);

    if (self != nullptr)
        committingFromOutsideClick = false;
}
