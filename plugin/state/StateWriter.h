#pragma once

#include <juce_core/juce_core.h>

// Where the state format is written to. The section and item writers describe the format once
// against this interface; one implementation builds a `juce::ValueTree`, the other writes the
// framework's XML text directly, so a save does not pay for a tree it only turns into text.
//
// An element's attributes come before its children: the XML text has them in its start tag.
//
// Threads: one writer belongs to one thread for its whole life.
class StateWriter
{
public:
    virtual ~StateWriter() = default;

    virtual void beginElement (const juce::Identifier& type) = 0;
    virtual void endElement() = 0;

    virtual void attribute (const juce::Identifier& name, int value) = 0;
    virtual void attribute (const juce::Identifier& name, juce::int64 value) = 0;
    virtual void attribute (const juce::Identifier& name, bool value) = 0;
    virtual void attribute (const juce::Identifier& name, const juce::String& value) = 0;

    // A literal would otherwise be taken for a bool.
    void attribute (const juce::Identifier& name, const char* value) = delete;

    // A fractional value, or `fallback` in its place when it is not finite.
    virtual void fraction (const juce::Identifier& name, double value, double fallback) = 0;

    // A section element with its "version" written first.
    void beginSection (const juce::Identifier& type, int version = 1);

    // An element read back from text, with its attributes as texts and all its children.
    void copyElement (const juce::XmlElement&);

    // A section with one attribute besides "version".
    template <typename Value>
    void section (const juce::Identifier& type, const juce::Identifier& name, const Value& value)
    {
        beginSection (type);
        attribute (name, value);
        endElement();
    }
};
