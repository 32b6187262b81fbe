// A second process for the settings tests: writes N values "<prefix>i" = i into the store.
#include "core/SettingsManager.h"

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String prefix (argv[1]);
    const auto count = juce::String (argv[2]).getIntValue();

    for (int i = 0; i < count; ++i)
        SettingsManager::setValue (prefix + juce::String (i), juce::String (i));

    return 0;
}
