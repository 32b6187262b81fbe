#pragma once

#include "ui/context/ViewContext.h"

// What the top bar's controls say in the information bar while the pointer is over them, and the
// refusals their clicks leave there. Each reads the processor's flags at the moment it is asked.
//
// Threads: the message thread.
namespace TopBarHints
{
    inline const juce::String closeToChangePage { "Close External Record to change page." };
    inline const juce::String closeToExport { "Close External Record to export." };
    inline const juce::String closeToSave { "Close External Record to save." };
    inline const juce::String closeToManageProjects { "Close External Record to manage projects." };

    // An arrow of the tab window: delta -1 the previous, +1 the next; shownTrack the track whose
    // tab the window shows; recPageShown while the performance page shows.
    juce::String tabStep (const ViewContext& context, int shownTrack, int delta, bool recPageShown);

    juce::String settings (const ViewContext& context);
    juce::String capture (const ViewContext& context);
    juce::String import (const ViewContext& context);
    juce::String exportAudio (const ViewContext& context);
    juce::String save (const ViewContext& context);
    juce::String projects (const ViewContext& context);
    juce::String stop (const ViewContext& context);

    // The page tabs: the REC tab, and a track tab (empty or holding audio).
    juce::String recTab (const ViewContext& context);
    juce::String trackTab (int track, bool empty);
}
