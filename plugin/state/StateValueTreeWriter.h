#pragma once

#include "StateWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Writes the state into a `juce::ValueTree`: the form readers, presets and tests take apart.
// Values are stored as the framework's XML conversion would write them (ints and bools as
// numbers, fractions as their round-trip text).
//
// Threads: the thread that owns it.
class StateValueTreeWriter final : public StateWriter
{
public:
    StateValueTreeWriter() = default;

    // The tree that `write` puts through a fresh writer (its first element).
    template <typename Write>
    static juce::ValueTree build (Write&& write)
    {
        StateValueTreeWriter writer;
        write (static_cast<StateWriter&> (writer));
        return writer.root;
    }

    void beginElement (const juce::Identifier& type) override;
    void endElement() override;

    void attribute (const juce::Identifier& name, int value) override;
    void attribute (const juce::Identifier& name, juce::int64 value) override;
    void attribute (const juce::Identifier& name, bool value) override;
    void attribute (const juce::Identifier& name, const juce::String& value) override;
    void fraction (const juce::Identifier& name, double value, double fallback) override;

private:
    juce::ValueTree root;
    std::vector<juce::ValueTree> open;

    JUCE_DECLARE_NON_COPYABLE (StateValueTreeWriter)
};
