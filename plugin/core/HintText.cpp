/*
 * Keeps the last text written beside the held status; get() chooses by the clock, so no timer ends
 * a hold.
 */
#include "HintText.h"

#include <utility>

void HintText::set (const juce::String& text)
{
    // Declared before the lock, so the old text swapped into it is released only after the mutex
    // is unlocked.
    auto incoming = text;
    const std::lock_guard<std::mutex> lock (mutex);
    std::swap (latest, incoming);
}

void HintText::setStatus (const juce::String& text)
{
    hold (text, false);
}

void HintText::setLastingStatus (const juce::String& text)
{
    hold (text, true);
}

void HintText::hold (const juce::String& text, bool lasting)
{
    const auto now = clock();
    auto incoming = text;
    const std::lock_guard<std::mutex> lock (mutex);
    statusHeld = text.isNotEmpty();
    statusLasts = lasting;
    statusAt = now;
    status = text;
    std::swap (latest, incoming);
}

juce::String HintText::get() const
{
    const auto now = clock();
    const std::lock_guard<std::mutex> lock (mutex);
    // Unsigned subtraction survives the counter's wrap: written at 4294967000 and read at 704, the
    // age is 1000 ms.
    return statusHeld && (statusLasts || now - statusAt < statusHoldMs) ? status : latest;
}
