/*
 * The tick is called by hand here, so a rate in Hz becomes a number of refreshes over a known
 * number of calls, and ViewTick::hz calls stand for one second. Each test creates its rig first
 * and its subscriptions later, so the subscriptions are destroyed before the tick they came from.
 * Callbacks only count or record, except where one publishes or ends subscriptions in the middle
 * of a tick.
 */
#include "support/ViewContextRig.h"

#include <gtest/gtest.h>

// The editor's one tick: each view at its rate, hidden ones not at all, the engine's status read
// once per tick, and subscriptions that end with their holders.

namespace
{
struct CountingView
{
    CountingView (ViewTick& tick, int rateHz) : subscription (tick.subscribe (view, rateHz, [this] { ++refreshes; })) {}

    juce::Component view;
    int refreshes = 0;
    // Declared last, so the counter exists before the callback can run, and the subscription ends
    // before the view and counter it uses are destroyed.
    ViewTick::Subscription subscription;
};
}

TEST (ViewTick, RefreshesEachViewAtItsRate)
{
    ViewContextRig rig;
    struct Row { int rateHz; int perSecond; };
    // 50 does not divide 60, so that view has to sit out ten of the sixty ticks; 200 is held to
    // 60.
    const Row rows[] = { { 60, 60 }, { 50, 50 }, { 30, 30 }, { 10, 10 }, { 1, 1 }, { 200, 60 } };
    std::vector<std::unique_ptr<CountingView>> views;

    for (const auto& row : rows)
        views.push_back (std::make_unique<CountingView> (rig.tick, row.rateHz));

    for (int i = 0; i < ViewTick::hz; ++i)
        rig.tick.tick();

    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ (views[i]->refreshes, rows[i].perSecond) << rows[i].rateHz << " Hz";

    EXPECT_EQ (views.back()->refreshes, ViewTick::hz) << "no view runs faster than the tick";
}

TEST (ViewTick, AHiddenViewCostsNothingAndCatchesUpAtOnceWhenShown)
{
    ViewContextRig rig;
    juce::Component window, page;   // the window's own visibility is the host's business
    CountingView card (rig.tick, 10);
    window.addChildComponent (page);
    page.addChildComponent (card.view);
    // The view itself is switched on, so only its page decides whether it counts as shown.
    card.view.setVisible (true);

    page.setVisible (false);

    for (int i = 0; i < 120; ++i)
        rig.tick.tick();

    EXPECT_EQ (card.refreshes, 0) << "its page is hidden";

    page.setVisible (true);
    rig.tick.tick();
    EXPECT_EQ (card.refreshes, 1) << "the first tick after it shows";

    // 10 Hz is one refresh in six ticks: five pass without one, the sixth brings the count to 2.
    for (int i = 0; i < 5; ++i)
        rig.tick.tick();

    EXPECT_EQ (card.refreshes, 1) << "then at its own rate";
    rig.tick.tick();
    EXPECT_EQ (card.refreshes, 2);
}

TEST (ViewTick, ReadsTheEngineStatusOncePerTickForEveryView)
{
    ViewContextRig rig;
    std::vector<std::uint64_t> seen;
    juce::Component a, b;
    auto first = rig.tick.subscribe (a, 60, [&] { seen.push_back (rig.context.frame.blockSerial); });
    auto second = rig.tick.subscribe (b, 60, [&]
    {
        seen.push_back (rig.context.frame.blockSerial);
        rig.engineFrame.blockSerial = 99;
        rig.publish();   // a block ends while the views refresh: the next tick shows it
    });

    rig.tick.tick();
    EXPECT_FALSE (rig.tick.hasEngineStatus()) << "nothing published yet";

    // This 7 replaces the 99 published during the first tick before any tick has read it, hence 0,
    // 0, then 7, 7, then 99, 99.
    rig.engineFrame.blockSerial = 7;
    rig.publish();
    rig.tick.tick();
    EXPECT_TRUE (rig.tick.hasEngineStatus());
    rig.tick.tick();

    EXPECT_EQ (seen, (std::vector<std::uint64_t> { 0, 0, 7, 7, 99, 99 }));
}

TEST (ViewTick, ASubscriptionEndsWithItsHolderEvenInsideARefresh)
{
    ViewContextRig rig;
    auto doomed = std::make_unique<CountingView> (rig.tick, 60);
    CountingView survivor (rig.tick, 60);
    juce::Component killer;
    ViewTick::Subscription ending;
    // The callback ends an earlier subscription and its own while the tick is still running it.
    ending = rig.tick.subscribe (killer, 60, [&] { doomed.reset(); ending.reset(); });

    rig.tick.tick();
    EXPECT_EQ (doomed, nullptr);
    rig.tick.tick();
    EXPECT_EQ (survivor.refreshes, 2) << "the others keep their places";

    // The callback points at survivor, not at the subscription, so the same counter goes on after
    // the move.
    auto moved = std::move (survivor.subscription);
    rig.tick.tick();
    EXPECT_EQ (survivor.refreshes, 3) << "a moved subscription still runs";
    moved.reset();
    rig.tick.tick();
    EXPECT_EQ (survivor.refreshes, 3);
}
