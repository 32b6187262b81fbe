/*
 * Runs the views' refreshes from one timer. A tick first copies the engine's snapshot into
 * `current`, so the views it then calls read the same frame, and afterwards goes through the
 * entries, where a credit counter spreads each view's rate over the ticks. Subscriptions that end
 * during that pass are marked and erased once it is over, because erasing at once would shift the
 * entries being walked.
 */
#include "ViewTick.h"

#include "platform/linux/WindowSystemQueue.h"

#include <algorithm>
#include <utility>

ViewTick::ViewTick (EngineStatusSnapshot& engineStatus)
    : snapshot (engineStatus)
{
}

ViewTick::~ViewTick()
{
    stopTimer();
}

// The source loses its owner, so just one of the two handles ends the subscription.
ViewTick::Subscription::Subscription (Subscription&& other) noexcept
    : owner (std::exchange (other.owner, nullptr)), entryId (other.entryId)
{
}

ViewTick::Subscription& ViewTick::Subscription::operator= (Subscription&& other) noexcept
{
    if (this != &other)
    {
        reset();
        owner = std::exchange (other.owner, nullptr);
        entryId = other.entryId;
    }

    return *this;
}

ViewTick::Subscription::~Subscription()
{
    reset();
}

void ViewTick::Subscription::reset()
{
    if (auto* tick = std::exchange (owner, nullptr))
        tick->unsubscribe (entryId);
}

ViewTick::Subscription ViewTick::subscribe (juce::Component& view, int rateHz, std::function<void()> refresh, bool whileHidden)
{
    const auto id = nextId++;
    entries.push_back (std::make_unique<Entry> (Entry { id, &view, juce::jlimit (1, hz, rateHz), hz, std::move (refresh), whileHidden }));
    return { *this, id };
}

void ViewTick::unsubscribe (int id) noexcept
{
    // A null view is the mark of an ended entry: the tick skips it and removeEnded erases it.
    for (auto& entry : entries)
        if (entry->id == id)
            entry->view = nullptr;

    // A view that goes during a tick (perhaps from inside its own refresh) leaves its entry in
    // place until the tick ends.
    if (ticking)
        removedWhileTicking = true;
    else
        removeEnded();
}

void ViewTick::removeEnded() noexcept
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const auto& e) { return e->view == nullptr; }), entries.end());
}

bool ViewTick::isShown (const juce::Component& view) noexcept
{
    // The loop stops at the component without a parent and does not test that one.
    for (auto* c = &view; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

void ViewTick::timerCallback()
{
    tick();

    // Last: the events it hands on may close the window that owns this tick.
    WindowSystemQueue::dispatchQueued();
}

void ViewTick::tick()
{
    // Once a read has succeeded this stays true, even when a later read returns false.
    published = snapshot.read (current) || published;
    ticking = true;

    // Entries subscribed during the tick wait for the next one.
    const auto count = entries.size();

    for (size_t i = 0; i < count; ++i)
    {
        // The reference is to the entry on the heap, so it holds when a refresh subscribes another
        // view and the vector grows.
        auto& entry = *entries[i];

        if (entry.view == nullptr)
            continue;

        if (! entry.whileHidden && ! isShown (*entry.view))
        {
            // A hidden view is kept at full credit, so its first tick after showing passes the
            // test below.
            entry.credit = hz;
            continue;
        }

        entry.credit += entry.rateHz;

        // At 30 Hz the credit goes from 60 to 90, which is due and leaves 30; the next tick brings
        // 60, which is not, and the one after 90 again: every second tick.
        if (entry.credit < hz + entry.rateHz)
            continue;

        entry.credit -= hz;
        entry.refresh();
    }

    ticking = false;

    if (std::exchange (removedWhileTicking, false))
        removeEnded();
}
