/*
 * Words the age of a build as a short phrase such as "Yesterday - at 3:07pm". The date and time
 * texts are parsed as local time, and the distance is counted in calendar days between local
 * midnights; elapsed time decides the wording just within the same day. relativeTimeText takes the
 * current time as a parameter, while RelativeTimeText supplies the system clock and the moment
 * this source was compiled.
 */
#include "RelativeTimeText.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace
{
    // The year is written in full and the month counts from 0, as std::tm's month does.
    struct LocalTime
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };

    // Local time to seconds since 1970; the system decides on daylight saving.
    std::time_t toEpochSeconds (const LocalTime& t)
    {
        std::tm fields {};
        fields.tm_sec = t.second;
        fields.tm_min = t.minute;
        fields.tm_hour = t.hour;
        fields.tm_mday = t.day;
        fields.tm_mon = t.month;
        fields.tm_year = t.year - 1900;
        fields.tm_isdst = -1;
        return std::mktime (&fields);
    }

    // A failed conversion counts its fields as 0.
    std::tm toLocalFields (std::time_t seconds)
    {
        std::tm fields {};

        if (localtime_r (&seconds, &fields) == nullptr)
            fields = {};

        return fields;
    }

    std::time_t localMidnight (std::time_t seconds)
    {
        const auto fields = toLocalFields (seconds);
        return toEpochSeconds ({ fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, 0, 0, 0 });
    }

    // Midnight and noon both show as 12: 0:05 reads 12:05am, 12:30 reads 12:30pm and 15:07 reads
    // 3:07pm.
    juce::String timeOfDay (int hour, int minute)
    {
        const auto hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
        return juce::String (hour12) + ":" + juce::String (minute).paddedLeft ('0', 2) + (hour >= 12 ? "pm" : "am");
    }

    // A positive delta is a build in the past. Spans round down: 150000 ms are 150 s, which reads
    // "Today - 2 minutes ago". The bounds 119 and 7199 keep the divisions at 2 or more, so the
    // plural fits.
    juce::String sameDayText (juce::int64 deltaMilliseconds, const juce::String& buildTime)
    {
        const auto s = std::abs (deltaMilliseconds) / 1000;
        juce::String span;

        if (s <= 44)
            span = "a few seconds";
        else if (s <= 119)
            span = "a minute";
        else if (s <= 3599)
            span = juce::String (s / 60) + " minutes";
        else if (s <= 7199)
            span = "an hour";
        else
            span = juce::String (s / 3600) + " hours";

        const auto relative = deltaMilliseconds <= -1000 ? "in " + span : span + " ago";
        return s <= 3599 ? "Today - " + relative : "Today - " + relative + " at " + buildTime;
    }
}

juce::String relativeTimeText (const juce::String& dateText, const juce::String& timeText, juce::int64 nowMilliseconds)
{
    static const juce::String monthText { "JanFebMarAprMayJunJulAugSepOctNovDec" };
    static const char* const dayWords[] = { "Two", "Three", "Four", "Five" };

    auto dateParts = juce::StringArray::fromTokens (dateText, " ", {});
    // __DATE__ pads a one-digit day with a second space, which would otherwise leave an empty
    // token and a count of four.
    dateParts.removeEmptyStrings();
    const auto timeParts = juce::StringArray::fromTokens (timeText, ":", {});

    if (dateParts.size() != 3 || timeParts.size() != 3)
        return "Unknown";

    const auto monthIndex = monthText.indexOf (dateParts[0]);

    // "Mar" is found at 6, giving month 2. A match that straddles two names, such as "anF" at 1,
    // fails the remainder test.
    if (dateParts[0].length() != 3 || monthIndex < 0 || monthIndex % 3 != 0)
        return "Unknown";

    const LocalTime built { dateParts[2].getIntValue(), monthIndex / 3, dateParts[1].getIntValue(),
                            timeParts[0].getIntValue(), timeParts[1].getIntValue(), timeParts[2].getIntValue() };
    const auto buildSeconds = toEpochSeconds (built);
    const auto buildMilliseconds = (juce::int64) buildSeconds * 1000;
    const auto buildTime = timeOfDay (built.hour, built.minute);

    // Rounding absorbs days of 23 or 25 hours.
    const auto nowSeconds = (std::time_t) (nowMilliseconds / 1000);
    // A build at 23:50 seen at 00:10 is one day old, though 20 minutes have passed. A 23-hour day
    // gives 0.958, which rounds to 1.
    const auto days = (int) std::nearbyint ((double) (localMidnight (nowSeconds) - localMidnight (buildSeconds)) / 86400.0);

    if (days == 0)
        return sameDayText (nowMilliseconds - buildMilliseconds, buildTime);
    if (days == 1)
        return "Yesterday - at " + buildTime;
    if (days == -1)
        return "Tomorrow - at " + buildTime;
    if (days >= 2 && days <= 5)
        return juce::String (dayWords[days - 2]) + " Days Ago - at " + buildTime;

    // Reached for six or more days ago and for two or more days ahead.
    const auto fields = toLocalFields (buildSeconds);
    return monthText.substring (fields.tm_mon * 3, fields.tm_mon * 3 + 3) + " " + juce::String (fields.tm_mday) + ", "
         + juce::String (fields.tm_year + 1900);
}

juce::String RelativeTimeText()
{
    timeval now {};
    gettimeofday (&now, nullptr);
    return relativeTimeText (__DATE__, __TIME__, (juce::int64) now.tv_sec * 1000 + now.tv_usec / 1000);
}
