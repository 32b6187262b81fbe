#pragma once

#include "engine_api/EngineStatusSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The editor's one clock for its views. Sixty times a second it reads the engine's status snapshot
// once into `frame`, then calls the refresh of every subscribed view that is due at its own rate
// and shown. A view counts as shown when it and every owner up to the editor window are visible,
// so a hidden page or card costs nothing; the first tick after it shows again refreshes it at
// once. Views subscribe in their constructors and hold the subscription for their lifetime. Each
// tick also hands on the window system's events that a look at the server left unread
// (WindowSystemQueue).
//
// Threads: the message thread.
class ViewTick : private juce::Timer
{
public:
    static constexpr int hz = 60;

    explicit ViewTick (EngineStatusSnapshot& snapshot);
    ~ViewTick() override;

    // Ends its refreshes when it goes; movable, so a view may keep it as a member.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription (Subscription&& other) noexcept;
        Subscription& operator= (Subscription&& other) noexcept;
        ~Subscription();

        void reset();

    private:
        friend class ViewTick;
        Subscription (ViewTick& tick, int id) : owner (&tick), entryId (id) {}

        ViewTick* owner = nullptr;
        int entryId = 0;
    };

    // `refresh` runs about rateHz times a second (1..60) while `view` is shown, or always while it
    // lives with `whileHidden` (work that must go on under a cover, such as opening a card).
    [[nodiscard]] Subscription subscribe (juce::Component& view, int rateHz, std::function<void()> refresh, bool whileHidden = false);

    void start()   { startTimerHz (hz); }
    void stop()    { stopTimer(); }

    // One tick, as the timer runs it; tests call it to move the views on.
    void tick();

    // The engine status as of the last tick; all zeros until the engine published a block.
    const EngineStatusFrame& frame() const noexcept   { return current; }
    bool hasEngineStatus() const noexcept             { return published; }

    // Whether the view and its owners up to the window are visible (the window itself is the host's).
    static bool isShown (const juce::Component& view) noexcept;

private:
    struct Entry
    {
        int id = 0;
        juce::Component* view = nullptr;
        int rateHz = hz;
        int credit = hz;   // a refresh is due when it reaches hz
        std::function<void()> refresh;
        bool whileHidden = false;
    };

    void timerCallback() override;
    void unsubscribe (int id) noexcept;
    void removeEnded() noexcept;

    EngineStatusSnapshot& snapshot;
    EngineStatusFrame current;
    bool published = false;
    std::vector<std::unique_ptr<Entry>> entries;   // each stays put while its refresh runs
    int nextId = 1;
    bool ticking = false;
    bool removedWhileTicking = false;

    JUCE_DECLARE_NON_COPYABLE (ViewTick)
};
