/*
 * Turns a page index into its tab label: page 3 gives "C".
 */
#include "UiText.h"

#include "UiPalette.h"

#include <algorithm>

namespace UiText
{
juce::String pageTabLabel (int page)
{
    if (page == 0)
        return "REC";

    return juce::String::charToString ((juce::juce_wchar) ('A' + std::clamp (page, 1, numTracks) - 1));
}
}
