#pragma once

#include "StateTreeValues.h"

// One section of a saved state as the readers see it: missing (the value stays as it is), without
// "version" (every attribute reads as its default) or versioned (each attribute is read, an absent
// or non-finite one taking its default).
//
// Threads: pure reads of the tree, any thread.
struct StateSection
{
    juce::ValueTree tree;

    StateSection (const juce::ValueTree& parent, const char* name) : tree (parent.getChildWithName (name)) {}

    bool present() const   { return tree.isValid(); }
    bool versioned() const { return tree.hasProperty ("version"); }

    float number (const char* attribute, float fallback, float low, float high) const
    {
        return versioned() ? (float) StateTreeValues::readClamped (tree, attribute, fallback, low, high) : fallback;
    }

    int integer (const char* attribute, int fallback) const
    {
        return versioned() ? StateTreeValues::readInt (tree, attribute, fallback) : fallback;
    }

    bool flag (const char* attribute, bool fallback) const
    {
        return versioned() ? StateTreeValues::readBool (tree, attribute, fallback) : fallback;
    }

    juce::String text (const char* attribute, const juce::String& fallback = {}) const
    {
        return versioned() && tree.hasProperty (attribute) ? tree.getProperty (attribute).toString() : fallback;
    }
};
