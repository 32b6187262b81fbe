#include "KeyboardFocusKeeper.h"

#include <utility>

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& screenToKeep, std::function<void()> takeKeysBack)
    : screen (screenToKeep),
      takeKeys (std::move (takeKeysBack))
{
    screen.addComponentListener (this);
    watch (screen.getTopLevelComponent());
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    watch (nullptr);
    screen.removeComponentListener (this);
}

bool KeyboardFocusKeeper::keysMayStayWith (const juce::Component* focused)
{
    if (focused == nullptr)
        return false;

    if (auto* text = dynamic_cast<const juce::TextEditor*> (focused))
        return text->isEnabled() && ! text->isReadOnly();

    // A click inside a dialog (or the menu of one of its lists) leaves its keys to it.
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal == focused || modal->isParentOf (focused))
            return true;

    return false;
}

void KeyboardFocusKeeper::mouseDown (const juce::MouseEvent&)
{
    if (! keysMayStayWith (juce::Component::getCurrentlyFocusedComponent()))
        takeKeys();
}

// The framework reports focus changes a moment after they happen, the last one only.
void KeyboardFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    const auto wasEditing = std::exchange (editingText, isInWindow (focused) && dynamic_cast<const juce::TextEditor*> (focused) != nullptr
                                                            && keysMayStayWith (focused));

    if (! wasEditing || editingText || (focused != nullptr && ! isInWindow (focused)))
        return;

    // While a dialog is open the keys are its own; and a window that went to the back lost its
    // keys to another program, which must keep them.
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (keysMayStayWith (focused) || juce::Component::getNumCurrentlyModalComponents() > 0 || peer == nullptr || ! peer->isFocused())
        return;

    takeKeys();
}

bool KeyboardFocusKeeper::isInWindow (const juce::Component* view) const
{
    return view != nullptr && window != nullptr && (view == window.getComponent() || window->isParentOf (view));
}

void KeyboardFocusKeeper::componentParentHierarchyChanged (juce::Component&)
{
    watch (screen.getTopLevelComponent());
}

void KeyboardFocusKeeper::watch (juce::Component* topLevel)
{
    if (topLevel == window.getComponent())
        return;

    if (auto* watched = window.getComponent())
        watched->removeMouseListener (this);

    window = topLevel;

    if (topLevel != nullptr)
        topLevel->addMouseListener (this, true);
}
