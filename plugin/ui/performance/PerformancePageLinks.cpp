#include "PerformancePageLinks.h"

#include "PerformanceSection.h"

#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/waveform/WaveformComponent.h"

#include <algorithm>

PerformancePageLinks::PerformancePageLinks (const ViewContext& viewContext, PerformanceSection& performanceSection, ChopKeyboardSection& chopKeyboard,
                                            const std::array<ChopPoolStrip*, numTracks>& strips, const std::array<WaveformComponent*, numTracks>& views)
    : context (viewContext), section (performanceSection), keyboard (chopKeyboard), poolStrips (strips), waveforms (views)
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
    pendingTrack = pendingSavedChop = -1;

    if (track < 0 || context.screen.shownPage != track + 1)
        return;

    const auto& pool = context.session.getTrack (track).savedChops.get();

    if (savedChop >= pool.count)
        return;

    poolStrips[(size_t) track]->setHeldChop (savedChop);

    // Keep the zoom, unless the saved chop is longer than what shows, and centre it.
    const auto& chop = pool.chops[(size_t) savedChop];
    auto& waveform = *waveforms[(size_t) track];
    const auto start = (float) (chop.startPercent / 100.0), end = (float) (chop.endPercent / 100.0);
    const auto span = std::max (waveform.getVisibleEnd() - waveform.getVisibleStart(), end - start);

    if (start < waveform.getVisibleStart() || end > waveform.getVisibleEnd())
        waveform.setVisibleRange ((start + end - span) / 2.0f, (start + end + span) / 2.0f);
}
