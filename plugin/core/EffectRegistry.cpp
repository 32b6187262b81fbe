/*
 * Builds the effect catalogue at compile time and answers lookups by type number or by id. The
 * hand-written entries supply texts, category and offer, and the default visibility comes from
 * Model::EffectTypeDefaults; makeCatalogue merges both into one array indexed by type. The static
 * assertions tie that array to the type numbering, so find can index it directly, and the text and
 * offer queries go through find to share its range check.
 */
#include "EffectRegistry.h"

#include <array>
#include <iterator>

namespace
{
    // Source form of a catalogue row. It names its type explicitly, which EffectInfo does not, so
    // that the order can be checked during compilation.
    struct Entry
    {
        Model::EffectType type;
        const char* id;
        const char* name;
        const char* shortName;
        const char* description;
        EffectCategory category;
        EffectOffer offer;
    };

    // Each type's entry: its enumerator, id, name, short name, description, category and offer.
    constexpr Entry entries[] {
        { Model::effectFilter, "filter", "Filter", "Filter",
          "Low, high, or band pass filter with resonance", EffectCategory::filterAndEq, EffectOffer::inPanel },
        { Model::effectDistortion, "distortion", "Distortion", "Distort",
          "Waveshaping drive from soft warmth to hard clip", EffectCategory::driveAndSaturation, EffectOffer::inPanel },
        { Model::effectChorus, "chorus", "Chorus", "Chorus",
          "Modulated voices for width and shimmer", EffectCategory::modulation, EffectOffer::inPanel },
        { Model::effectDelay, "delay", "Delay", "Delay",
          "Echoes with feedback and tone shaping", EffectCategory::time, EffectOffer::inPanel },
        { Model::effectReverb, "reverb", "Reverb", "Reverb",
          "Hall, spring, or plate space and tail", EffectCategory::time, EffectOffer::inPanel },
        { Model::effectEq, "eq", "EQ", "EQ",
          "Eight band equaliser with cut and shelf ends", EffectCategory::filterAndEq, EffectOffer::inPanel },
        { Model::effectCompressor, "compressor", "Compressor", "Comp",
          "Evens out dynamics and adds punch", EffectCategory::dynamics, EffectOffer::inPanel },
        { Model::effectTapeSat, "tapesat", "Tape Saturation", "Tape",
          "Warm tape drive with a tone rolloff", EffectCategory::driveAndSaturation, EffectOffer::inPanel },
        { Model::effectPhaser, "phaser", "Phaser", "Phaser",
          "Sweeping notches for movement", EffectCategory::modulation, EffectOffer::inPanel },
        { Model::effectFlanger, "flanger", "Flanger", "Flange",
          "Short swept delay for a jet whoosh", EffectCategory::modulation, EffectOffer::inPanel },
        { Model::effectFreqShift, "freqshift", "Frequency Shifter", "Shift",
          "Inharmonic single sideband frequency shift", EffectCategory::pitch, EffectOffer::inPanel },
        { Model::effectTremolo, "tremolo", "Tremolo", "Trem",
          "Rhythmic volume pulsing", EffectCategory::modulation, EffectOffer::inPanel },
        { Model::effectAutoPan, "autopan", "Auto Pan", "Pan",
          "Sweeps the sound across the stereo field", EffectCategory::modulation, EffectOffer::inPanel },
        { Model::effectLoFi, "lofi", "Lo-Fi", "Lo-Fi",
          "Sample rate crush for vintage grit", EffectCategory::driveAndSaturation, EffectOffer::inPanel },
        { Model::effectAir, "air", "Air Enhancer", "Air",
          "Lifts high frequency detail and sparkle", EffectCategory::enhance, EffectOffer::never },
        { Model::effectBitCrush, "bitcrush", "Bit Crush", "Crush",
          "Virtual vintage sampler bit reduction", EffectCategory::driveAndSaturation, EffectOffer::inPanel },
        { Model::effectFormant, "formant", "Formant", "Formant",
          "Shifts vocal and body resonance without moving pitch", EffectCategory::pitch, EffectOffer::never },
        { Model::effectNoise, "noise", "Noise", "Noise",
          "Vinyl hiss, surface crackle, and dust clicks", EffectCategory::enhance, EffectOffer::never },
    };

    // Catches a type added without an entry here, or the reverse, before the loops below index
    // both by the same number.
    static_assert (std::size (entries) == EffectRegistry::numTypes);

    // Compares each entry's own type with its position. Two swapped rows would keep the count
    // right yet give both types the other's id and texts, which only this check notices.
    constexpr bool entriesInTypeOrder() noexcept
    {
        for (int type = 0; type < EffectRegistry::numTypes; ++type)
            if (entries[type].type != type)
                return false;

        return true;
    }

    static_assert (entriesInTypeOrder(), "the effect catalogue's entries are not in the order of the types");
    // Relies on dynamics being the last enumerator: its value 6 plus 1 must equal the 7
    // categories. A category appended after it needs this line, numCategories and categoryNames
    // changed together.
    static_assert ((int) EffectCategory::dynamics + 1 == EffectRegistry::numCategories);

    constexpr std::array<EffectInfo, EffectRegistry::numTypes> makeCatalogue() noexcept
    {
        std::array<EffectInfo, EffectRegistry::numTypes> infos {};

        for (int type = 0; type < EffectRegistry::numTypes; ++type)
        {
            const auto& entry = entries[type];
            // The initialisers follow the member order of EffectInfo, so a field inserted there
            // must be inserted here too. An offer of never becomes hidden = 1, independently of
            // whether a new rack shows the type.
            infos[(size_t) type] = { entry.id, entry.name, entry.shortName, entry.description, entry.category,
                                     (std::uint8_t) (Model::EffectTypeDefaults::shownInNewRack[type] ? 1 : 0),
                                     (std::uint8_t) (entry.offer == EffectOffer::never ? 1 : 0) };
        }

        return infos;
    }

    // Being constexpr, the table is ready before any code runs, so lookups need no initialisation
    // order or locking.
    constexpr auto catalogue = makeCatalogue();

    // Indexed by the EffectCategory value, so the order must match the enumerators. Unlike the
    // effect entries, no assertion checks this order, and a shorter list would compile with null
    // pointers at its end.
    constexpr std::array<const char*, EffectRegistry::numCategories> categoryNames {
        "Drive & Saturation", "Modulation", "Pitch", "Time", "Enhance", "Filter & EQ", "Dynamics"
    };

    // Takes the wanted text as a pointer to member, so the three getters share one lookup and one
    // fallback: an unknown type gives an empty string.
    juce::String textOf (int type, const char* EffectInfo::* field)
    {
        const auto* info = EffectRegistry::find (type);
        return info != nullptr ? juce::String (info->*field) : juce::String();
    }
}

// The pointer refers to static constant data, so it stays valid and callers never free it.
const EffectInfo* EffectRegistry::find (int type) noexcept
{
    return type >= 0 && type < numTypes ? &catalogue[(size_t) type] : nullptr;
}

juce::String EffectRegistry::getName (int type)         { return textOf (type, &EffectInfo::name); }
juce::String EffectRegistry::getShortName (int type)    { return textOf (type, &EffectInfo::shortName); }
juce::String EffectRegistry::getDescription (int type)  { return textOf (type, &EffectInfo::description); }

bool EffectRegistry::isOfferable (int type) noexcept
{
    const auto* info = find (type);
    return info != nullptr && info->hidden == 0;
}

juce::String EffectRegistry::getCategoryName (int category)
{
    return category >= 0 && category < numCategories ? juce::String (categoryNames[(size_t) category]) : juce::String();
}

// Linear search over the ids. The result is the array position, which equals the type number
// because of the order assertion above; an empty or unknown id matches no entry and falls through
// to -1.
int EffectRegistry::typeFromId (const juce::String& id)
{
    for (int type = 0; type < numTypes; ++type)
        if (id == catalogue[(size_t) type].id)
            return type;

    return -1;
}
