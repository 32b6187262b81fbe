#include "KeyboardFocusKeeper.h"

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& screenToKeep, std::function<void()> takeKeysBack)
    : screen (screenToKeep),
      takeKeys (std::move (takeKeysBack))
{
    screen.addComponentListener (this);
    watch (screen.getTopLevelComponent());
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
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
