/*
 * Gives a value window its drop-down list: addList builds it and hands it to the alert, and
 * placeList moves it later, doing nothing while there is no list.
 */
#include "ChoiceValueWindow.h"

ChoiceValueWindow::~ChoiceValueWindow()
{
    setLookAndFeel (nullptr);   // before the list goes
}

juce::ComboBox& ChoiceValueWindow::addList (const juce::String& name, const juce::StringArray& items, int selectedId, int listWidth)
{
    list = std::make_unique<juce::ComboBox> (name);
    list->addItemList (items, 1);
    list->setSelectedId (selectedId, juce::dontSendNotification);
    list->setLookAndFeel (&listLookAndFeel);

    if (listWidth > 0)
        list->setSize (listWidth, listHeight);

    // The alert does not take ownership, and it lays itself out on this call, so the size is set
    // before.
    addCustomComponent (list.get());
    return *list;
}

void ChoiceValueWindow::placeList (int fromBottom)
{
    if (list != nullptr)
        list->setBounds (fieldX, getHeight() - fromBottom, fieldWidth, listHeight);
}
