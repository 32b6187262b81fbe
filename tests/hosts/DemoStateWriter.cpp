// Writes what a host needs to restore the demo session: a generated drum loop as a WAV file, and a
// saved state whose first track's last imported file is that loop, as an LV2 state directory that
// jalv loads with -l and, when asked, as a VST3 preset file for the plug-in's class id.
//
//   demo_state_writer --loop FILE.wav --state-dir DIR --uri URI [--vst3-preset FILE --class-id HEX32]

#include "core/SessionModel.h"
#include "state/HostStateBlob.h"
#include "support/GeneratedDrumLoops.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
constexpr double loopSampleRate = 48000.0;

bool writeLoop (const juce::File& file)
{
    // Kicks, snares and hats on a clear grid: hits a producer expects chops on.
    const auto loop = GeneratedDrumLoops::make ({ "demo", 120.0, false, false, false, 7 }, loopSampleRate);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());

    if (out == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), loopSampleRate, 2, 24, {}, 0));

    if (writer == nullptr)
        return false;

    out.release();   // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (loop.audio, 0, loop.audio.getNumSamples());
}

// lilv's state file: one property holding the blob as the plug-in's LV2 wrapper stores it.
juce::String stateTurtle (const juce::String& uri, const juce::MemoryBlock& blob)
{
    return "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
           "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n\trdfs:label \"Demo session\" ;\n"
           "\tstate:state [\n\t\t<" + uri + ":StateString> \"" + blob.toBase64Encoding() + "\"\n\t] .\n";
}

// A VST3 preset file: header ("VST3", version 1, the class id in 32 hexadecimal characters, where
// the chunk list starts), the component state, then the list with its one "Comp" entry.
juce::MemoryBlock vst3Preset (const juce::String& classId, const juce::MemoryBlock& blob)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    juce::MemoryBlock preset;
    juce::MemoryOutputStream out (preset, false);
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (headerSize + (juce::int64) blob.getSize());
    out << blob;
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) blob.getSize());
    out.flush();
    return preset;
}

juce::String manifestTurtle (const juce::String& uri)
{
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
           "<state.ttl>\n\tlv2:appliesTo <" + uri + "> ;\n\ta pset:Preset ;\n\trdfs:seeAlso <state.ttl> .\n";
}
}

int main (int argc, char** argv)
{
    juce::StringPairArray options;

    for (int i = 1; i + 1 < argc; i += 2)
        options.set (argv[i], argv[i + 1]);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto loopPath = options["--loop"], stateDir = options["--state-dir"], uri = options["--uri"];

    if (loopPath.isEmpty() || stateDir.isEmpty() || uri.isEmpty())
    {
        std::cerr << "usage: demo_state_writer --loop FILE.wav --state-dir DIR --uri URI [--vst3-preset FILE --class-id HEX32]\n";
        return 2;
    }

    const auto loop = cwd.getChildFile (loopPath);

    if (! writeLoop (loop))
    {
        std::cerr << "demo_state_writer: could not write " << loop.getFullPathName() << "\n";
        return 1;
    }

    auto session = std::make_unique<SessionModel>();
    session->resetToDefaultState();
    session->getTrack (0).lastImportPath.set (loop.getFullPathName());

    juce::MemoryBlock blob;
    HostStateBlob::write (*session, blob);

    const auto folder = cwd.getChildFile (stateDir);
    const auto presetPath = options["--vst3-preset"], classId = options["--class-id"];
    const auto preset = presetPath.isEmpty() || classId.length() != 32 ? juce::MemoryBlock() : vst3Preset (classId, blob);
    const auto presetFile = cwd.getChildFile (presetPath);
    folder.createDirectory();
    const auto written = folder.getChildFile ("state.ttl").replaceWithText (stateTurtle (uri, blob))
                      && folder.getChildFile ("manifest.ttl").replaceWithText (manifestTurtle (uri))
                      && (presetPath.isEmpty()
                          || (! preset.isEmpty() && presetFile.getParentDirectory().createDirectory()
                              && presetFile.replaceWithData (preset.getData(), preset.getSize())));

    if (! written)
    {
        std::cerr << "demo_state_writer: could not write the state\n";
        return 1;
    }

    std::cout << "demo_state_writer: " << loop.getFullPathName() << ", state in " << folder.getFullPathName() << "\n";
    return 0;
}
