/*
 * Walks the name by whole characters, not bytes, and builds a copy in which ordinary characters
 * stay as they are.
 */
#include "PrintableName.h"

juce::String printableName (const juce::String& name)
{
    juce::String shown;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Tested before the range check below, which would otherwise write a newline as \x0a.
        if (c == '\n')
            shown << "\\n";
        else if (c == '\r')
            shown << "\\r";
        else if (c == '\t')
            shown << "\\t";
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            shown << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else if (c == 0x2028 || c == 0x2029)
            shown << "\\u" << juce::String::toHexString ((int) c);
        else
            shown << juce::String::charToString (c);
    }

    return shown;
}
