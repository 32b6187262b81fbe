#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

// The information bar's one line. Two kinds of text go into it. Hover help (and a drag's readout)
// follows the pointer: the last one written shows. A status says what an action did (a save, a
// refusal, a chop saved): it shows at once and is held for two seconds against hover help, so that
// the help of the control just clicked (which a button sends again after its click) or of the
// controls the pointer crosses on its way does not hide it; the next status takes its place at once.
// Once the hold is over the line shows the last text written, whichever kind. A lasting status (a
// failure the producer has to read) is held until the next status.
//
// Threads: the message thread writes; any thread may read (a reader copies the text under a short
// lock, as with SharedText).
class HintText
{
public:
    static constexpr juce::uint32 statusHoldMs = 2000;

    HintText() = default;

    // Hover help, or a drag's readout; empty when the pointer leaves.
    void set (const juce::String& text);

    // What an action did. An empty status ends the hold of the one before and holds nothing.
    void setStatus (const juce::String& text);

    // A failure the producer has to read (a project that was not saved): held against hover help
    // until the next status, however long that takes.
    void setLastingStatus (const juce::String& text);

    juce::String get() const;

    // The clock the hold is measured on, in milliseconds; tests replace it.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

private:
    void hold (const juce::String& text, bool lasting);

    mutable std::mutex mutex;
    juce::String latest;         // the last text written, of either kind
    juce::String status;         // the status being held
    juce::uint32 statusAt = 0;   // when it was written, on `clock`
    bool statusHeld = false;
    bool statusLasts = false;    // held until the next status, not for statusHoldMs

    JUCE_DECLARE_NON_COPYABLE (HintText)
};
