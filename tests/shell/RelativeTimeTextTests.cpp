/*
 * Checks relativeTimeText, which turns a build's date and time texts plus a current time into a
 * phrase such as "Today - 2 minutes ago". Build holds one local time and supplies both sides of a
 * check: the two texts, and a current time worked out from the same fields. The second test feeds
 * in texts that cannot be read and expects "Unknown".
 */
#include "ui/shell/RelativeTimeText.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// A build at a local time, written as the compiler writes its timestamp.
struct Build
{
    // The month counts from 0, as in std::tm and monthNames, so 10 is Nov; the day counts from 1.
    int year, month, day, hour, minute, second;

    juce::String dateText() const
    {
        // A one-digit day is padded with a space, as the __DATE__ macro does.
        return juce::String (monthNames[month]) + " " + juce::String (day).paddedLeft (' ', 2) + " " + juce::String (year);
    }

    juce::String timeText() const
    {
        return juce::String::formatted ("%02d:%02d:%02d", hour, minute, second);
    }

    // Milliseconds since 1970 of this build's local time moved by days and seconds.
    juce::int64 plus (int days, int seconds) const
    {
        std::tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month;
        // mktime carries an out-of-range field into the next one, so no calendar sums are needed:
        // Jan 31, 2025 plus 365 days is day 396 of January, which becomes Jan 31, 2026.
        t.tm_mday = day + days;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second + seconds;
        // -1 lets mktime work out whether daylight saving applies; a fixed 0 could shift the
        // result by an hour.
        t.tm_isdst = -1;
        return (juce::int64) std::mktime (&t) * 1000;
    }
};
}

TEST (RelativeTimeText, SaysWhenThePlugInWasBuilt)
{
    struct Case { const char* name; Build build; int days; int seconds; const char* expected; };
    const Case cases[] = {
        { "30 s", { 2026, 10, 6, 9, 15, 0 }, 0, 30, "Today - a few seconds ago" },
        { "45 s", { 2026, 10, 6, 9, 15, 0 }, 0, 45, "Today - a minute ago" },
        { "179 s", { 2026, 10, 6, 9, 15, 0 }, 0, 179, "Today - 2 minutes ago" },
        { "59 min", { 2026, 10, 6, 9, 15, 0 }, 0, 59 * 60, "Today - 59 minutes ago" },
        { "1 h 30", { 2026, 10, 6, 9, 15, 0 }, 0, 90 * 60, "Today - an hour ago at 9:15am" },
        { "5 h", { 2026, 10, 6, 9, 15, 0 }, 0, 5 * 3600, "Today - 5 hours ago at 9:15am" },
        { "future", { 2026, 10, 6, 9, 15, 0 }, 0, -10, "Today - in a few seconds" },
        { "noon", { 2026, 10, 6, 12, 0, 0 }, 1, 0, "Yesterday - at 12:00pm" },
        { "midnight", { 2026, 10, 6, 0, 0, 0 }, 1, 0, "Yesterday - at 12:00am" },
        { "13:07", { 2026, 10, 6, 13, 7, 0 }, 3, 0, "Three Days Ago - at 1:07pm" },
        { "3:56", { 2026, 10, 6, 3, 56, 0 }, -1, 0, "Tomorrow - at 3:56am" },
        { "six days", { 2026, 10, 6, 13, 7, 0 }, 6, 0, "Nov 6, 2026" },
        { "a year", { 2025, 0, 31, 8, 0, 0 }, 365, 0, "Jan 31, 2025" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (relativeTimeText (c.build.dateText(), c.build.timeText(), c.build.plus (c.days, c.seconds)), c.expected) << c.name;
}

TEST (RelativeTimeText, ReadsOnlyTheCompilersTimestamp)
{
    const Build build { 2026, 10, 6, 9, 15, 0 };
    const auto now = build.plus (0, 30);

    EXPECT_EQ (relativeTimeText ("Nov  6 2026", "09:15:00", now), "Today - a few seconds ago") << "padded day";
    EXPECT_EQ (relativeTimeText ("Nov 6 2026", "09:15:00", now), "Today - a few seconds ago");

    struct Case { const char* date; const char* time; };
    // The month has to match one whole name: "anF" occurs in the names run together as "JanFeb",
    // and "November" only begins with one.
    const Case unreadable[] = { { "Nov 6", "09:15:00" }, { "Nov 6 2026", "09:15" }, { "November 6 2026", "09:15:00" },
                                { "anF 6 2026", "09:15:00" }, { "Foo 6 2026", "09:15:00" }, { "", "" } };

    for (const auto& c : unreadable)
        EXPECT_EQ (relativeTimeText (c.date, c.time, now), "Unknown") << c.date << " / " << c.time;

    EXPECT_NE (RelativeTimeText(), "Unknown") << "the build's own timestamp reads";
}
