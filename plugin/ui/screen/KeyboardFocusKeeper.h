#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Keeps the computer keyboard with the screen across clicks. On a click the framework gives the
// keyboard focus to the first view on the way up from the clicked one that asks for it: a button, a
// list, a label that edits on a click. Inside the screen such a view hears the keys first (Return
// clicks a focused button); beside the screen (the information bar, the standalone window's own
// buttons) it keeps them from the screen altogether, and the instrument falls silent with nothing
// on the screen to say so. So after every click anywhere in the screen's window the keys go back to
// the screen (`takeKeys`), unless the click left them in a text field being edited or in a dialog
// that holds the keys while it is open (a modal view). The same when a text edit ends by a key
// (Return, Escape) or by its field going: the framework then hands the keys to the field's nearest
// neighbour that asks for them, or to nothing.
//
// It follows the screen into whatever window holds it and hears the presses of every view there,
// after the clicked view has taken the focus and handled its press.
//
// Threads: the message thread.
class KeyboardFocusKeeper : private juce::MouseListener,
                            private juce::ComponentListener,
                            private juce::FocusChangeListener
{
public:
    KeyboardFocusKeeper (juce::Component& screen, std::function<void()> takeKeys);
    ~KeyboardFocusKeeper() override;

    // Whether the keys may stay with the focused view after a click: a text field being edited, or
    // a view inside an open modal dialog or menu.
    static bool keysMayStayWith (const juce::Component* focused);

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void globalFocusChanged (juce::Component* focused) override;
    void watch (juce::Component* topLevel);
    bool isInWindow (const juce::Component* view) const;

    juce::Component& screen;
    std::function<void()> takeKeys;
    juce::Component::SafePointer<juce::Component> window;   // the screen's top-level view
    bool editingText = false;   // the keys were last seen in a text field of the window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusKeeper)
};
