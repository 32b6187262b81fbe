/*
 * Turns a preset entry into a grid of on/off steps. Built-in genres are stored as one 16-bit mask
 * per row and expanded on request into two identical bars, while an edited entry already carries
 * its full 32 steps and is returned unchanged.
 */
#include "DrumPatterns.h"

#include <cstdint>

namespace
{
    struct Genre
    {
        const char* name;
        std::array<std::uint16_t, numDrumRows> masks;   // cymbal, snare, kick, bass; bit n is step n of the bar
    };

    // The position in this table is the genre index that preset entries hold, so reordering rows
    // changes what existing entries play.
    constexpr std::array<Genre, numDrumGenres> genres { {
        { "METRONOME",  { 0x0001, 0x1110, 0x0000, 0x0000 } },
        { "BOOTSNCATS", { 0x4444, 0x1010, 0x1111, 0x0101 } },
        { "HIP HOP",    { 0x4444, 0x1010, 0x0101, 0x0581 } },
        { "BR FUNK",    { 0x0000, 0x1048, 0x0001, 0x0401 } },
        { "BR FUNK2",   { 0x1048, 0x0000, 0x0401, 0x0001 } },
        { "BR MIAMI",   { 0x6894, 0x1010, 0x0449, 0x0449 } },
        { "HOUSE",      { 0x0000, 0x0000, 0x1111, 0x0000 } },
        { "REGGAETON",  { 0x4848, 0x0000, 0x1111, 0x0101 } },
        { "SOCA",       { 0x0000, 0x4848, 0x1111, 0x0101 } },
        { "AFRO",       { 0x4C09, 0x4848, 0x1111, 0x4109 } },
        { "TRAP",       { 0x7555, 0x0100, 0x0000, 0x1041 } },
        { "DANCE",      { 0x4444, 0x1010, 0x1111, 0x1111 } },
        { "EURO",       { 0x0000, 0x0000, 0x1111, 0x4444 } },
        { "TECHNO",     { 0x0000, 0x0000, 0x1111, 0x1111 } },
        { "HEARTS",     { 0xFFFF, 0xC610, 0x1089, 0x1089 } },
        { "HIP R&B",    { 0x0000, 0x4900, 0x0000, 0x0049 } },
        { "POP",        { 0x5555, 0x1010, 0x0941, 0x4949 } },
        { "90S HIPHOP", { 0x484A, 0x1210, 0x0401, 0x0401 } },
        { "UKDRILL",    { 0x4949, 0x0100, 0x1001, 0x1001 } },
        { "SIMPLE",     { 0x0000, 0x1010, 0x1111, 0x0000 } },
        { "CUSTOM",     { 0x0000, 0x0000, 0x0000, 0x0000 } },
    } };
}

const char* getDrumGenreName (int genreIndex) noexcept
{
    if (genreIndex < 0 || genreIndex >= numDrumGenres)
        return "";

    return genres[(size_t) genreIndex].name;
}

DrumPattern getDrumPresetPattern (const DrumPresetEntry& entry) noexcept
{
    if (entry.kind == DrumPresetEntry::editedPattern)
        return entry.steps;

    DrumPattern pattern {};

    // The index is checked before the table is read, so an entry left at the default genreIndex of
    // -1 yields an all-off grid.
    if (entry.kind != DrumPresetEntry::builtInGenre || entry.genreIndex < 0 || entry.genreIndex >= numDrumGenres)
        return pattern;

    const auto& masks = genres[(size_t) entry.genreIndex].masks;

    for (size_t row = 0; row < numDrumRows; ++row)
    {
        for (int step = 0; step < 16; ++step)
        {
            // Bit 0 is the first step of the bar. The metronome's snare mask 0x1110 has bits 4, 8
            // and 12 set, so it sounds on steps 4, 8 and 12, and through the + 16 below also on
            // 20, 24 and 28.
            const auto on = ((masks[row] >> step) & 1) != 0;
            pattern[row][(size_t) step] = on;
            pattern[row][(size_t) step + 16] = on;
        }
    }

    return pattern;
}
