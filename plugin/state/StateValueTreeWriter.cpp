/*
 * Builds a tree from nested begin and end calls, keeping a stack of the elements still open.
 * Attributes go to the element on top of the stack, so each of those calls needs an open element.
 */
#include "StateValueTreeWriter.h"

#include "StateTreeValues.h"

void StateValueTreeWriter::beginElement (const juce::Identifier& type)
{
    juce::ValueTree element (type);

    if (open.empty())
        root = element;
    else
        open.back().appendChild (element, nullptr);

    // A ValueTree is a handle to shared data, so attributes set through this copy also show in the
    // parent's child and in root.
    open.push_back (element);
}

void StateValueTreeWriter::endElement()
{
    jassert (! open.empty());
    open.pop_back();
}

void StateValueTreeWriter::attribute (const juce::Identifier& name, int value)
{
    open.back().setProperty (name, value, nullptr);
}

void StateValueTreeWriter::attribute (const juce::Identifier& name, juce::int64 value)
{
    open.back().setProperty (name, value, nullptr);
}

void StateValueTreeWriter::attribute (const juce::Identifier& name, bool value)
{
    open.back().setProperty (name, value, nullptr);
}

void StateValueTreeWriter::attribute (const juce::Identifier& name, const juce::String& value)
{
    open.back().setProperty (name, value, nullptr);
}

void StateValueTreeWriter::fraction (const juce::Identifier& name, double value, double fallback)
{
    open.back().setProperty (name, StateTreeValues::doubleText (value, fallback), nullptr);
}
