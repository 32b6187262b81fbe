/*
 * Runs a headless sound server out of a temporary folder and plays generated tones into it through
 * paplay. The constructor saves the environment, points it at folders of its own, launches the
 * server programs and polls pactl until the null sink is the default. What went wrong on the way
 * is kept as text for getStartError rather than thrown, so a user checks that before starting
 * players. Players and clients find the server through the environment, so the changed variables
 * have to stay in place until the destructor has dropped players and servers.
 */
#include "PrivateSoundServer.h"

#include "CaptureTestSignals.h"

#include "capture_helper/SoundServerQuery.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
using CaptureTestSignals::waitUntil;

// Saving and restoring both walk this list, so a variable that the constructor or a start method
// changes has to be named here, or the change outlives the server.
const char* const environmentNames[] = { "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "PULSE_SERVER",
                                         "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_CONFIG_PATH" };

// Exact, case-sensitive comparison. An empty list gives false whatever the reason for it.
bool serverLists (const juce::String& applicationId)
{
    const auto query = TavikCapture::querySinkInputs (1000);

    for (const auto& stream : query.streams)
        if (stream.applicationId == applicationId)
            return true;

    return false;
}

// What pactl prints for these arguments; empty when it fails.
juce::String pactl (const juce::StringArray& arguments)
{
    SpawnedProcess query;
    auto command = arguments;
    // Callers pass just the subcommand, as in { "info" }.
    command.insert (0, "/usr/bin/pactl");

    // The output is read after the program has exited, so it is complete. The empty string on
    // failure lets the constructor's poll treat a server that does not answer yet like one with
    // the wrong default sink.
    if (query.start (command).failed() || ! query.waitForExit ({}).succeeded())
        return {};

    return query.getOutput();
}

// PipeWire's own configuration with one null sink added; a session manager configuration without
// the hardware, camera and Bluetooth parts (nothing of them exists here).
const char* const pipeWireNullSink = R"(context.objects = [
    { factory = adapter
      args = {
          factory.name   = support.null-audio-sink
          node.name      = "tavik_null"
          media.class    = Audio/Sink
          audio.position = [ FL FR ]
          audio.rate     = 48000
          object.linger  = true
      }
    }
]
)";

// The session manager's private message bus: the system's session bus without its services and
// with its socket in the runtime folder (the system's own listens in /tmp, where a killed bus
// leaves its socket). %RUN% is the runtime folder.
const char* const messageBusConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=%RUN%</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The scripting module comes first because it is what loads the two config/lua entries after it.
const char* const sessionManagerConfiguration = R"(context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
)";
}

std::string nameOf (SoundServerKind kind)
{
    return kind == SoundServerKind::pipeWire ? "PipeWire" : "PulseAudio";
}

PrivateSoundServer::PrivateSoundServer (SoundServerKind kind)
{
    // A variable that is not set gets no entry. The destructor tells that apart from an empty
    // value and unsets it again.
    for (const auto* name : environmentNames)
        if (const auto* value = std::getenv (name))
            savedEnvironment.set (name, value);

    const auto root = folder.getFolder();
    const auto set = [] (const char* name, const juce::File& where)
    {
        where.createDirectory();
        ::setenv (name, where.getFullPathName().toRawUTF8(), 1);
    };

    // These have to be set before a server is launched, since a child process gets its environment
    // when it starts. The run folder is then closed to other users, the mode the XDG specification
    // demands of a runtime folder, and the user's session bus address is dropped so that it is not
    // inherited.
    set ("HOME", root.getChildFile ("home"));
    set ("XDG_RUNTIME_DIR", root.getChildFile ("run"));
    set ("XDG_CONFIG_HOME", root.getChildFile ("config"));
    set ("XDG_DATA_HOME", root.getChildFile ("data"));
    set ("XDG_DATA_DIRS", root.getChildFile ("system-data"));
    set ("PULSE_RUNTIME_PATH", root.getChildFile ("run/pulse"));
    set ("PULSE_STATE_PATH", root.getChildFile ("state"));
    ::chmod (root.getChildFile ("run").getFullPathName().toRawUTF8(), 0700);
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");

    // Success here means that the programs were launched, not that they answer; the poll below
    // settles that. The start methods also set PULSE_SERVER, which the pactl calls need to reach
    // this server.
    const auto started = kind == SoundServerKind::pipeWire ? startPipeWire() : startPulseAudio();

    // The sink is there and the session manager (or PulseAudio itself) has made it the default, so
    // new streams play into it.
    if (started.failed())
        startError = started.getErrorMessage();
    else if (! waitUntil ([] { return pactl ({ "get-default-sink" }).trim() == "tavik_null"; }))
        startError = "the private sound server did not answer with its null sink as the default: " + describeServers();
    else if (kind == SoundServerKind::pipeWire && ! pactl ({ "info" }).contains ("on PipeWire"))
        startError = "another server than PipeWire's answered: " + pactl ({ "info" });
}

PrivateSoundServer::~PrivateSoundServer()
{
    players.clear();

    // A vector does not promise an order when it destroys its elements, so they are popped one by
    // one. With PipeWire, its PulseAudio server goes first, then the session manager with its bus,
    // and last PipeWire, which both are clients of.
    while (! servers.empty())
        servers.pop_back();

    // The temporary folder outlasts this: as the first member declared it is destroyed last, after
    // the body has ended.
    for (const auto* name : environmentNames)
    {
        if (savedEnvironment.containsKey (name))
            ::setenv (name, savedEnvironment[name].toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
}

juce::Result PrivateSoundServer::startPulseAudio()
{
    // The same path goes to the clients through PULSE_SERVER and to the protocol module below; the
    // two must agree.
    const auto socket = folder.getFolder().getChildFile ("native").getFullPathName();
    ::setenv ("PULSE_SERVER", ("unix:" + socket).toRawUTF8(), 1);

    // With -n the default script is not loaded, so the null sink is the one sink and becomes the
    // default. Without daemonizing, the server stays the process we started and can stop; the
    // negative idle time keeps it alive while no client is connected.
    return startServerProgram ({ "/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--system=no",
                                 "--load=module-null-sink sink_name=tavik_null rate=48000",
                                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket });
}

// PipeWire, its session manager (on a private message bus, which it needs) and its PulseAudio
// server, which listens in the private runtime folder.
juce::Result PrivateSoundServer::startPipeWire()
{
    // No command line names the socket here: PipeWire's PulseAudio server places it in the runtime
    // folder, and PULSE_SERVER has to match that place.
    const auto root = folder.getFolder();
    const auto configuration = root.getChildFile ("config");
    ::setenv ("PULSE_SERVER", ("unix:" + root.getChildFile ("run/pulse/native").getFullPathName()).toRawUTF8(), 1);

    // The first two paths are where the programs look below XDG_CONFIG_HOME. The fragment in
    // pipewire.conf.d is added to PipeWire's stock configuration, while wireplumber.conf takes the
    // place of the session manager's. The bus file is passed by name.
    const auto sinkFile = configuration.getChildFile ("pipewire/pipewire.conf.d/tavik-null-sink.conf");
    const auto managerFile = configuration.getChildFile ("wireplumber/wireplumber.conf");
    const auto busFile = configuration.getChildFile ("dbus/session.conf");
    const auto bus = juce::String (messageBusConfiguration).replace ("%RUN%", root.getChildFile ("run").getFullPathName());
    if (! sinkFile.getParentDirectory().createDirectory() || ! sinkFile.replaceWithText (pipeWireNullSink)
        || ! managerFile.getParentDirectory().createDirectory() || ! managerFile.replaceWithText (sessionManagerConfiguration)
        || ! busFile.getParentDirectory().createDirectory() || ! busFile.replaceWithText (bus))
        return juce::Result::fail ("could not write the PipeWire configuration");

    auto result = startServerProgram ({ "/usr/bin/pipewire" });

    // The next two programs connect to this socket, so they are not started before it exists. From
    // here on the first failure is carried through to the return.
    if (result.wasOk() && ! waitUntil ([&root] { return root.getChildFile ("run/pipewire-0").exists(); }))
        result = juce::Result::fail ("PipeWire did not open its socket: " + describeServers());

    // dbus-run-session gives the bus address to the program it runs and ends the bus when that
    // program exits.
    if (result.wasOk())
        result = startServerProgram ({ "/usr/bin/dbus-run-session", "--config-file=" + busFile.getFullPathName(), "--", "/usr/bin/wireplumber" });

    // Nothing waits for this one here; the constructor's poll does.
    if (result.wasOk())
        result = startServerProgram ({ "/usr/bin/pipewire-pulse" });

    return result;
}

juce::Result PrivateSoundServer::startServerProgram (const juce::StringArray& arguments)
{
    // A program that fails to launch is destroyed on return and does not enter servers, whose
    // order is the launch order the destructor relies on.
    auto program = std::make_unique<SpawnedProcess>();
    const auto started = program->start (arguments);

    if (started.wasOk())
        servers.push_back (std::move (program));

    return started;
}

juce::String PrivateSoundServer::describeServers() const
{
    juce::String text;
    for (const auto& server : servers)
        text << server->getOutput() << "\n";
    return text;
}

juce::File PrivateSoundServer::writeToneFile (double frequencyHz)
{
    // The name keeps whole hertz: 440.0 gives tone-440.wav, which a second call reuses.
    // Frequencies used with one server must therefore differ in their integer part.
    const auto file = folder.getFolder().getChildFile ("tone-" + juce::String ((int) frequencyHz) + ".wav");

    if (file.existsAsFile())
        return file;

    constexpr double rate = 48000.0;
    constexpr int seconds = 60;
    juce::AudioBuffer<float> tone (1, (int) rate * seconds);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rate));

    juce::WavAudioFormat wav;
    // The writer completes the WAV header when it is destroyed on return, so the file is finished
    // before paplay opens it.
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

    // The wait looks at the identifier alone, so applicationId must not be playing already, or the
    // older stream would satisfy it. On failure the player is destroyed here.
    if (started.failed() || ! waitForStream (applicationId, true))
        return -1;

    // Entries stay until the destructor, even after stopPlayer, so an index handed out remains
    // valid.
    players.push_back (std::move (player));
    return (int) players.size() - 1;
}

void PrivateSoundServer::stopPlayer (int playerIndex)
{
    // The check also lets the -1 of a failed start pass without effect.
    if (juce::isPositiveAndBelow (playerIndex, (int) players.size()))
        players[(size_t) playerIndex]->kill();
}

bool PrivateSoundServer::waitForStream (const juce::String& applicationId, bool present) const
{
    return waitUntil ([&] { return serverLists (applicationId) == present; });
}
