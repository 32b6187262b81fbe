#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The number and flag forms every line of the diagnostics report shares, and the report's line
// builder. Message thread; plain functions of their arguments.
namespace ReportFormats
{
    // Values other threads keep are read once each, with no order among them.
    template <typename Value>
    Value relaxed (const std::atomic<Value>& value)   { return value.load (std::memory_order_relaxed); }

    juce::String yesNo (bool flag);
    juce::String onOff (bool flag);
    juce::String integer (juce::int64 value);
    // The stored zero-based index plus one; "none" when it is negative.
    juce::String oneBased (int index);
    // Six significant digits, no trailing zeros or point (44100, 0.5, 1.23457e+06).
    juce::String plain (double value);
    // Exactly `decimals` digits after the point.
    juce::String fixed (double value, int decimals);
    // A duration in seconds as milliseconds with one decimal and " ms".
    juce::String milliseconds (double seconds);
    // "+" before the number when `withPlus`; a negative number carries its own "-".
    juce::String signedFixed (double value, int decimals, bool withPlus);
    // The value times 100 in single precision, truncated toward zero.
    juce::String truncatedPercent (float value);
    // `text`, or `fallback` when it is empty.
    juce::String orWord (const juce::String& text, const juce::String& fallback);

    // A path under the user's home folder as "~/..." (the report never carries the user's name),
    // escaped as every shown file name is, so that it cannot forge a line of the report.
    juce::String privatePath (const juce::String& path);

    // A text with every path under the home folder in it written that way.
    juce::String privatePaths (const juce::String& text);

    // The stem status words ("Idle", "Processing", ... "Complete (On Disk)").
    juce::String stemStatusText (int status);

    // The report's text, appended to line by line: each entry starts with a line feed. The text
    // grows in a stream (a string would be scanned for its end at every append).
    class Lines
    {
    public:
        explicit Lines (juce::OutputStream& target) : text (target) {}

        Lines& line (const char* label, const juce::String& value)
        {
            text << "\n" << label << value;
            return *this;
        }

    private:
        juce::OutputStream& text;
    };
}
