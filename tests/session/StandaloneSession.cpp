#include "StandaloneSession.h"

#include "support/JuceTestEnvironment.h"

#include "core/SessionStatus.h"
#include "processor/PluginProcessor.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

StandaloneSession::StandaloneSession()
{
    window = std::make_unique<juce::StandaloneFilterWindow> (JucePlugin_Name, juce::Colours::black, settings.get(), false);
    auto& holder = *window->pluginHolder;
    auto& status = dynamic_cast<SessionStatus&> (*holder.processor);
    clock = std::make_unique<SilentClock> (holder.deviceManager, holder.player, *holder.processor, status.noAudioOutput);
}

StandaloneSession::~StandaloneSession()
{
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

juce::String StandaloneSession::open()
{
    window->setVisible (true);
    window->toFront (true);

    const auto focused = pumpMessagesUntil ([this]
    {
        auto* peer = window->getPeer();
        return window->isShowing() && peer != nullptr && peer->isFocused();
    }, 5000);

    if (! focused)
        return "the window did not show with the keyboard focus";

    const auto jackRuns = pumpMessagesUntil ([this]
    {
        auto* device = window->getDeviceManager().getCurrentAudioDevice();
        return device != nullptr && device->getTypeName() == "JACK" && device->isPlaying();
    }, 10000);

    if (! jackRuns)
        return "the JACK device did not start: " + window->getDeviceManager().getCurrentAudioDeviceType();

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
