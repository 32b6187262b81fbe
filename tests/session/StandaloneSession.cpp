/*
 * Runs the real Standalone window around the plug-in inside the test process and gives access to
 * what lies behind it. The constructor makes the window first, then the silent clock from objects
 * the window's holder owns. startJack() pumps messages until the device plays, and the getters
 * walk down from the window to the processor, its active editor and that editor's main screen.
 */
#include "StandaloneSession.h"

#include "support/JuceTestEnvironment.h"

#include "core/SessionStatus.h"
#include "processor/PluginProcessor.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

StandaloneSession::StandaloneSession()
{
    // The false leaves ownership of the settings with this class, so they must outlive the window;
    // their member is declared before it for that.
    window = std::make_unique<juce::StandaloneFilterWindow> (JucePlugin_Name, juce::Colours::black, settings.get(), false);
    auto& holder = *window->pluginHolder;
    auto& status = dynamic_cast<SessionStatus&> (*holder.processor);
    clock = std::make_unique<SilentClock> (holder.deviceManager, holder.player, *holder.processor, status.noAudioOutput);
}

StandaloneSession::~StandaloneSession()
{
    // The clock was built on the device manager, player and processor in the window's holder, so
    // it has to end while they still exist.
    clock = nullptr;
    window = nullptr;
}

// The device choice as the Options menu's settings leave it: JACK's system ports.
std::unique_ptr<juce::PropertySet> StandaloneSession::jackSettings()
{
    auto owned = std::make_unique<juce::PropertySet>();
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "");
    owned->setValue ("audioSetup", &setup);
    return owned;
}

juce::String StandaloneSession::startJack()
{
    // Only a guard against a hang: a loaded machine opens the client late, never this late.
    constexpr int hangGuardMs = 120000;

    const auto jackRuns = pumpMessagesUntil ([this]
    {
        auto* device = window->getDeviceManager().getCurrentAudioDevice();
        // A device can be open before it runs, so its presence and type alone do not end the wait.
        return device != nullptr && device->getTypeName() == "JACK" && device->isPlaying();
    }, hangGuardMs);

    if (! jackRuns)
        return "the JACK device did not start within " + juce::String (hangGuardMs / 1000) + " s (the guard against a hang): "
             + window->getDeviceManager().getCurrentAudioDeviceType();

    return {};
}

PluginProcessor& StandaloneSession::getProcessor() const
{
    return dynamic_cast<PluginProcessor&> (*window->getAudioProcessor());
}

PluginProcessorEditor& StandaloneSession::getEditor() const
{
    return dynamic_cast<PluginProcessorEditor&> (*getProcessor().getActiveEditor());
}

RealtimeScreen& StandaloneSession::getScreen() const
{
    return dynamic_cast<RealtimeScreen&> (*getEditor().getRootView().getMainScreen());
}
