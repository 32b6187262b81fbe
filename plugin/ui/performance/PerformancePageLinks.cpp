/*
 * Passes hover and navigation between the performance section, the chop keyboard and the track
 * pages. A jump has two stages: the request stores a target and asks for the page, and the target
 * is used once the screen shows that page.
 */
#include "PerformancePageLinks.h"

#include "PerformanceSection.h"

#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/trackpage/TrackPage.h"

PerformancePageLinks::PerformancePageLinks (const ViewContext& viewContext, PerformanceSection& performanceSection, ChopKeyboardSection& chopKeyboard,
                                            const std::array<TrackPage*, numTracks>& pages)
    : context (viewContext), section (performanceSection), keyboard (chopKeyboard), trackPages (pages)
{
    section.onTileHover = [this] (int track, int savedChop, bool entered)
    {
        keyboard.setHoveredChop (entered ? track : -1, entered ? savedChop : -1);
    };

    section.onOpenSavedChop = [this] (int track, int savedChop) { goToSavedChop (track, savedChop); };
}

void PerformancePageLinks::showKeyboardHover (int track, int savedChop)
{
    for (int t = 0; t < numTracks; ++t)
        section.getStrip (t).setMarkedChop (t == track ? savedChop : -1);
}

void PerformancePageLinks::goToSavedChop (int track, int savedChop)
{
    if (track < 0 || track >= numTracks || savedChop < 0 || savedChop >= context.session.getTrack (track).savedChops.get().count)
        return;

    pendingTrack = track;
    pendingSavedChop = savedChop;

    // Pages are numbered one above tracks, so track 2 is page 3. If that page already shows, no
    // page change will follow to trigger the focus, so it is applied at once.
    if (context.screen.shownPage == track + 1)
    {
        applyPendingFocus();
        return;
    }

    // Refused while External Record is open; the command says so in the hint line.
    context.commands.pages.setActivePage (track + 1);

    if (context.session.activePage.load() != track + 1)
        pendingTrack = pendingSavedChop = -1;
}

void PerformancePageLinks::applyPendingFocus()
{
    const auto track = pendingTrack, savedChop = pendingSavedChop;
    // Cleared before the check, so a target whose page did not come up cannot take effect on a
    // later visit.
    pendingTrack = pendingSavedChop = -1;

    if (track < 0 || context.screen.shownPage != track + 1)
        return;

    trackPages[(size_t) track]->bringSavedChopIntoView (savedChop);
}
