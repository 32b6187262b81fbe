#pragma once

#include "ui/context/ViewContext.h"

#include "core/TrackCount.h"

#include <array>

class ChopKeyboardSection;
class PerformanceSection;
class TrackPage;

// What ties the performance page to the rest of the main screen: a hovered tile lights its key on
// the chop keyboard, a hovered key marks its tile in the page's bands, and a band's "Go to saved
// chop" switches to the track's page and, once the screen shows it, holds that saved chop in the
// track's pool strip (which opens it for editing) and scrolls the waveform to it. The screen owns
// it with the sections and pages it links; it is called only from their callbacks and the screen's
// tick.
//
// Threads: the message thread.
class PerformancePageLinks
{
public:
    PerformancePageLinks (const ViewContext& context, PerformanceSection& section, ChopKeyboardSection& keyboard,
                          const std::array<TrackPage*, numTracks>& trackPages);

    // A key under the pointer on the performance page: marks its saved chop's tile, clears the rest.
    void showKeyboardHover (int track, int savedChop);

    // Asks for the track's page and remembers the saved chop to bring into view there; nothing for
    // a saved chop that does not exist, and nothing remembered when the page change is refused.
    void goToSavedChop (int track, int savedChop);

    // The screen's tick after it mirrored a page: brings a remembered saved chop into view on its
    // page (it is forgotten either way).
    void applyPendingFocus();

    int getPendingTrack() const noexcept     { return pendingTrack; }
    int getPendingSavedChop() const noexcept { return pendingSavedChop; }

private:
    ViewContext context;
    PerformanceSection& section;
    ChopKeyboardSection& keyboard;
    std::array<TrackPage*, numTracks> trackPages;
    int pendingTrack = -1, pendingSavedChop = -1;
};
