#include "EffectRegistry.h"

#include <array>
#include <iterator>

namespace
{
    constexpr EffectInfo catalogue[] {
       #define TAVIK_EFFECT_TYPE(type, unit, enabled, mix, id, name, shortName, description, category, shown, hidden, ...) \
            { id, name, shortName, description, category, shown, hidden },
       #include "EffectTypes.def"
       #undef TAVIK_EFFECT_TYPE
    };

    static_assert (std::size (catalogue) == EffectRegistry::numTypes);

    constexpr bool everyCategoryNamed() noexcept
    {
        for (const auto& info : catalogue)
            if (info.category >= (std::uint32_t) EffectRegistry::numCategories)
                return false;

        return true;
    }

    static_assert (everyCategoryNamed(), "an effect type's category has no name");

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
