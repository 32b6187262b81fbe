#include "EffectRegistry.h"

#include <array>

namespace
{
    constexpr std::array<EffectInfo, EffectRegistry::numTypes> catalogue { {
        { "filter",     "Filter",            "Filter",  "Low, high, or band pass filter with resonance",         5, 1, 0 },
        { "distortion", "Distortion",        "Distort", "Waveshaping drive from soft warmth to hard clip",       0, 1, 0 },
        { "chorus",     "Chorus",            "Chorus",  "Modulated voices for width and shimmer",                1, 1, 0 },
        { "delay",      "Delay",             "Delay",   "Echoes with feedback and tone shaping",                 3, 1, 0 },
        { "reverb",     "Reverb",            "Reverb",  "Hall, spring, or plate space and tail",                 3, 1, 0 },
        { "eq",         "EQ",                "EQ",      "Eight band equaliser with cut and shelf ends",          5, 0, 0 },
        { "compressor", "Compressor",        "Comp",    "Evens out dynamics and adds punch",                     6, 0, 0 },
        { "tapesat",    "Tape Saturation",   "Tape",    "Warm tape drive with a tone rolloff",                   0, 1, 0 },
        { "phaser",     "Phaser",            "Phaser",  "Sweeping notches for movement",                         1, 0, 0 },
        { "flanger",    "Flanger",           "Flange",  "Short swept delay for a jet whoosh",                    1, 0, 0 },
        { "freqshift",  "Frequency Shifter", "Shift",   "Inharmonic single sideband frequency shift",            2, 0, 0 },
        { "tremolo",    "Tremolo",           "Trem",    "Rhythmic volume pulsing",                               1, 1, 0 },
        { "autopan",    "Auto Pan",          "Pan",     "Sweeps the sound across the stereo field",              1, 1, 0 },
        { "lofi",       "Lo-Fi",             "Lo-Fi",   "Sample rate crush for vintage grit",                    0, 0, 0 },
        { "air",        "Air Enhancer",      "Air",     "Lifts high frequency detail and sparkle",               4, 0, 1 },
        { "bitcrush",   "Bit Crush",         "Crush",   "Virtual vintage sampler bit reduction",                 0, 0, 0 },
        { "formant",    "Formant",           "Formant", "Shifts vocal and body resonance without moving pitch",  2, 0, 1 },
        { "noise",      "Noise",             "Noise",   "Vinyl hiss, surface crackle, and dust clicks",          4, 0, 1 },
    } };

    constexpr std::array<const char*, EffectRegistry::numCategories> categoryNames {
        "Drive & Saturation", "Modulation", "Pitch", "Time", "Enhance", "Filter & EQ", "Dynamics"
    };

    juce::String textOf (int type, const char* EffectInfo::* field)
    {
        const auto* info = EffectRegistry::find (type);
        return info != nullptr ? juce::String (info->*field) : juce::String();
    }
}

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

int EffectRegistry::typeFromId (const juce::String& id)
{
    for (int type = 0; type < numTypes; ++type)
        if (id == catalogue[(size_t) type].id)
            return type;

    return -1;
}
