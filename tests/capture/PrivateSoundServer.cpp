#include "PrivateSoundServer.h"

#include "CaptureTestSignals.h"

#include "capture_helper/SoundServerQuery.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
using CaptureTestSignals::waitUntil;

const char* const environmentNames[] = { "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "PULSE_SERVER",
                                         "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_CONFIG_PATH" };

bool serverLists (const juce::String& applicationId)
{
    const auto query = TavikCapture::querySinkInputs (1000);

    for (const auto& stream : query.streams)
        if (stream.applicationId == applicationId)
            return true;

    return false;
}
}

PrivateSoundServer::PrivateSoundServer()
{
    for (const auto* name : environmentNames)
        if (const auto* value = std::getenv (name))
            savedEnvironment.set (name, value);

    const auto root = folder.getFolder();
    const auto socket = root.getChildFile ("native").getFullPathName();
    const auto set = [] (const char* name, const juce::File& where)
    {
        where.createDirectory();
        ::setenv (name, where.getFullPathName().toRawUTF8(), 1);
    };

    set ("HOME", root.getChildFile ("home"));
    set ("XDG_RUNTIME_DIR", root.getChildFile ("run"));
    set ("XDG_CONFIG_HOME", root.getChildFile ("config"));
    set ("XDG_DATA_HOME", root.getChildFile ("data"));
    set ("XDG_DATA_DIRS", root.getChildFile ("system-data"));
    set ("PULSE_RUNTIME_PATH", root.getChildFile ("run/pulse"));
    set ("PULSE_STATE_PATH", root.getChildFile ("state"));
    ::setenv ("PULSE_SERVER", ("unix:" + socket).toRawUTF8(), 1);

    const auto started = server.start ({ "/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--system=no",
                                         "--load=module-null-sink sink_name=tavik_null rate=48000",
                                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket });

    if (started.failed())
        startError = started.getErrorMessage();
    else if (! waitUntil ([] { return TavikCapture::querySinkInputs (1000).reached; }))
        startError = "the private sound server did not answer: " + server.getOutput();
}

PrivateSoundServer::~PrivateSoundServer()
{
    players.clear();
    server.kill();

    for (const auto* name : environmentNames)
    {
        if (savedEnvironment.containsKey (name))
            ::setenv (name, savedEnvironment[name].toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
}

juce::File PrivateSoundServer::writeToneFile (double frequencyHz)
{
    const auto file = folder.getFolder().getChildFile ("tone-" + juce::String ((int) frequencyHz) + ".wav");

    if (file.existsAsFile())
        return file;

    constexpr double rate = 48000.0;
    constexpr int seconds = 60;
    juce::AudioBuffer<float> tone (1, (int) rate * seconds);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());

    return file;
}

int PrivateSoundServer::startTonePlayer (double frequencyHz, const juce::String& applicationId,
                                         const juce::String& applicationName, const juce::String& iconName)
{
    juce::StringArray command { "/usr/bin/paplay", "--property=application.id=" + applicationId,
                                "--property=application.name=" + applicationName };
    if (iconName.isNotEmpty())
        command.add ("--property=application.icon_name=" + iconName);
    command.add (writeToneFile (frequencyHz).getFullPathName());

    auto player = std::make_unique<SpawnedProcess>();
    const auto started = player->start (command);

    if (started.failed() || ! waitForStream (applicationId, true))
        return -1;

    players.push_back (std::move (player));
    return (int) players.size() - 1;
}

void PrivateSoundServer::stopPlayer (int playerIndex)
{
    if (juce::isPositiveAndBelow (playerIndex, (int) players.size()))
        players[(size_t) playerIndex]->kill();
}

bool PrivateSoundServer::waitForStream (const juce::String& applicationId, bool present) const
{
    return waitUntil ([&] { return serverLists (applicationId) == present; });
}
