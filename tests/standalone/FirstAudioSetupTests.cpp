/*
 * Checks which audio setup a first start is given, in a table that pairs the stored flag and the
 * output names with the expected device. A second test goes through a property set and checks that
 * a setup already stored there survives.
 */
#include "standalone/FirstAudioSetup.h"

#include <gtest/gtest.h>

// The device a first start of the Standalone opens: JACK when a server answers, else the
// framework's own choice; a stored choice stays.
TEST (FirstAudioSetup, JackWhenAServerAnswersElseTheFrameworksChoice)
{
    struct Row { bool stored; juce::StringArray outputs; const char* expectedOutput; const char* name; };
    const Row rows[] = {
        { false, { "system", "PulseAudio JACK Sink" }, "system", "a server with system ports" },
        { false, { "Built-in Audio Analog Stereo" }, "Built-in Audio Analog Stereo", "PipeWire's JACK names its card" },
        { false, {}, nullptr, "no server: ALSA's default, the framework's choice" },
        { true, { "system" }, nullptr, "a stored choice stays" },
    };

    for (const auto& row : rows)
    {
        const auto setup = FirstAudioSetup::choose (row.stored, row.outputs);

        if (row.expectedOutput == nullptr)
        {
            // Null means that no setup is proposed. The row ends here because the attribute checks
            // below would dereference it.
            EXPECT_EQ (setup, nullptr) << row.name;
            continue;
        }

        ASSERT_NE (setup, nullptr) << row.name;
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK") << row.name;
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), row.expectedOutput) << row.name;
    }
}

TEST (FirstAudioSetup, AStoredChoiceIsNeverReplaced)
{
    juce::PropertySet settings;
    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("deviceType", "ALSA");
    // The property set keeps the element as XML text, so the value read back below is a new
    // element parsed from the settings and not this object.
    settings.setValue ("audioSetup", &chosen);

    FirstAudioSetup::applyTo (settings);
    const auto kept = settings.getXmlValue ("audioSetup");
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "ALSA");
}
