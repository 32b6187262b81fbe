#pragma once

#include <juce_core/juce_core.h>

// When the running plug-in was built, relative to the local time now: "Today - 5 minutes ago",
// "Yesterday - at 3:56am", "Three Days Ago - at 1:07pm", or the plain date after a week. Any thread.
juce::String RelativeTimeText();

// The same for a build timestamp written as the compiler writes it ("Nov  6 2026", "13:07:00") and a
// time in milliseconds since 1970; "Unknown" when the timestamp cannot be read.
juce::String relativeTimeText (const juce::String& dateText, const juce::String& timeText, juce::int64 nowMilliseconds);
