/*
 * Prints paths, strings and string lists in quotes; GoogleTest finds PrintTo by argument-dependent
 * lookup, so the overloads must stay in namespace juce.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Readable GoogleTest output for the framework's value types.
namespace juce
{
    inline void PrintTo (const File& file, std::ostream* os)    { *os << '"' << file.getFullPathName() << '"'; }
    inline void PrintTo (const String& text, std::ostream* os)  { *os << '"' << text << '"'; }
    inline void PrintTo (const StringArray& texts, std::ostream* os)   { *os << "{ \"" << texts.joinIntoString ("\", \"") << "\" }"; }
}
