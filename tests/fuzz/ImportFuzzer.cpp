// A deterministic mutation fuzzer over the import's content identification, header checks and
// decoders: it makes valid files of every format itself, mutates them (header fields first), and
// imports each through the import worker on its own thread, as the user's import does. A crash is
// the sanitizer's to report; a case that does not end within 30 s, a successful import whose audio
// is not finite, one of a file that no decoder accepts, or one that installs more frames than
// decoding the file again produces, fails the run and leaves its input in the test output folder.
//
//   import_fuzzer [--seconds N] [--seed N]   fuzz for N seconds (default 20)
//   import_fuzzer --replay FILE              import one file and report what happened
//   import_fuzzer --write-seeds FOLDER       writes the seed files

#include "audio/AudioFileIdentifier.h"
#include "audio/AudioFileOpener.h"
#include "audio/SampleRepair.h"
#include "audio/StudioImportingThread.h"
#include "effects/NonFiniteGuard.h"
#include "import/HostileFiles.h"

#include "FuzzOptions.h"
#include "FuzzSeeds.h"
#include "FuzzRandom.h"

#include <cstdio>
#include <iostream>

using namespace HostileFiles;

namespace
{
using Seed = FuzzSeed;

juce::MemoryBlock writeWith (juce::AudioFormat&& format, int channels, int frames, int bits)
{
    return encode (format, tone (channels, frames), 48000.0, bits, format.getQualityOptions().isEmpty() ? 0 : 1);
}

std::vector<Seed> makeSeeds()
{
    std::vector<Seed> seeds;
    auto add = [&seeds] (const char* name, juce::MemoryBlock bytes, bool refused = false)
    {
        if (bytes.isEmpty())
            std::cout << "import fuzzer: no " << name << " seed (its encoder is not on PATH)\n";
        else
            seeds.push_back ({ name, std::move (bytes), refused });
    };

    const auto stereo = tone (2, 600);
    add ("WAV 16-bit", toneWav (2, 600));
    add ("WAV 24-bit", writeWith (juce::WavAudioFormat(), 2, 600, 24));
    add ("WAV six channels (extensible)", writeWith (juce::WavAudioFormat(), 6, 300, 16));
    add ("WAV 32-bit float", wav ({ { "fmt ", fmt (3, 2, 48000, 32) }, { "data", samples (stereo, Coding::float32) } }));
    add ("WAV 64-bit float", wav ({ { "fmt ", fmt (3, 1, 48000, 64) }, { "data", samples (tone (1, 300), Coding::float64) } }));
    add ("WAV with metadata", wav ({ { "LIST", text ("adtlltxt") }, { "fmt ", fmt (1, 1, 44100, 8) }, { "iXML", text ("<a><b/></a>") },
                                    { "data", samples (tone (1, 600, 8), Coding::uint8) }, { "cue ", juce::MemoryBlock (28, true) } }));
    add ("RF64", rf64 ({ { "fmt ", fmt (1, 2, 48000, 16) }, { "data", samples (stereo, Coding::int16), 0xffffffff } }, 2400, 600));
    add ("AIFF 16-bit", writeWith (juce::AiffAudioFormat(), 2, 600, 16));
    add ("AIFF 12-bit", aiff ({ { "COMM", comm (1, 600, 12, 22050.0) }, { "SSND", ssnd (samples (tone (1, 600, 12), Coding::int12BigEndian)) } }));
    add ("AIFF-C little-endian", aiff ({ { "COMM", comm (2, 600, 16, 48000.0, "sowt") }, { "SSND", ssnd (samples (stereo, Coding::int16)) } }, true));
    add ("AIFF-C 64-bit float", aiff ({ { "COMM", comm (1, 300, 64, 96000.0, "fl64") },
                                        { "SSND", ssnd (samples (tone (1, 300), Coding::float64BigEndian)) } }, true));
    add ("FLAC", writeWith (juce::FlacAudioFormat(), 2, 2000, 16));
    add ("FLAC 24-bit mono", writeWith (juce::FlacAudioFormat(), 1, 1000, 24));
    add ("Ogg Vorbis", writeWith (juce::OggVorbisAudioFormat(), 2, 4000, 16));
    add ("chained Ogg Vorbis", joined (writeWith (juce::OggVorbisAudioFormat(), 1, 2000, 16), writeWith (juce::OggVorbisAudioFormat(), 1, 2000, 16)));
    add ("Opus", encodeWithTool ("opusenc", 2, 4800));
    add ("MP3", encodeWithTool ("lame", 2, 4800));
    add ("MPEG-2 MP3", encodeWithTool ("lame", 1, 4800, { "--resample", "24" }));
    add ("MPEG-2.5 MP3", encodeWithTool ("lame", 2, 4800, { "--resample", "11.025" }));
    add ("free-format MP3", encodeWithTool ("lame", 2, 4800, { "--freeformat", "-b", "320" }));
    add ("joined FLAC", joined (writeWith (juce::FlacAudioFormat(), 2, 1000, 16), writeWith (juce::FlacAudioFormat(), 2, 1000, 24)));

    // Damaged and unusual files that import: what follows an ID3 tag, MPEG damage and cuts, long
    // metadata, other containers and channel layouts, lengths misstated either way; and one that
    // must be refused (block sizes its packets were not made with).
    const auto mp3 = encodeWithTool ("lame", 2, 4800);
    add ("WAV behind an ID3 tag", joined (id3Tag (100), toneWav (2, 600)));
    add ("MP3 with a damaged middle header", withMiddleFrameHeader (mp3, 2, 0x04));
    add ("MP3 cut short of its Info count", firstMpegFrames (mp3, 3));
    add ("MP3 joined to mono MPEG-2", mp3.isEmpty() ? mp3 : joined (mp3, encodeWithTool ("lame", 1, 4800, { "--resample", "24", "-b", "64" })));
    add ("FLAC with padding", withMetadataBlock (writeWith (juce::FlacAudioFormat(), 2, 2000, 16), 1, juce::MemoryBlock (4096, true)));
    add ("Ogg FLAC", encodeWithTool ("flac", 2, 2000, { "--ogg" }));
    add ("Opus of 12 channels", encodeWithTool ("opusenc", 12, 960));
    add ("RF64 with samples past its ds64 length", rf64 ({ { "fmt ", fmt (1, 2, 48000, 16) }, { "data", samples (stereo, Coding::int16), 0xffffffff } }, 400, 100));
    add ("chained Ogg Vorbis of three serial numbers", chainedVorbis (3, 2000));
    add ("chained Ogg Vorbis whose third part's headers are damaged", withDamagedVorbisSetup (chainedVorbis (3, 2000), 2));
    add ("chained Ogg Vorbis ending in a page of a stream that never began", withStrayPage (chainedVorbis (2, 2000), true));
    add ("Ogg Vorbis with edited block sizes", withVorbisBlockSizes (writeWith (juce::OggVorbisAudioFormat(), 2, 4000, 16), 0xdd), true);
    add ("Ogg Vorbis whose end page understates", withLastGranule (writeWith (juce::OggVorbisAudioFormat(), 2, 4000, 16), 3000));
    return seeds;
}

// Values that sizes, rates, counts and lengths break on.
juce::uint32 interestingValue (FuzzRandom& random, juce::int64 fileSize)
{
    const juce::uint32 values[] = { 0, 1, 2, 3, 7, 8, 12, 16, 24, 32, 63, 64, 65, 255, 256, 3000, 0x7fff, 0x8000, 0xffff, 0x10000,
                                    0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff, (juce::uint32) fileSize, (juce::uint32) fileSize - 8,
                                    (juce::uint32) fileSize + 8, 44100, 48000, 768001, 7999 };
    return values[random.below (std::size (values))];
}

// Most mutations land in the first bytes, where the headers are.
size_t offsetIn (FuzzRandom& random, size_t size)
{
    return random.chance (70) ? random.below (juce::jmin (size, (size_t) 256)) : random.below (size);
}

juce::MemoryBlock mutate (const std::vector<Seed>& seeds, FuzzRandom& random)
{
    auto bytes = seeds[random.below (seeds.size())].bytes;
    const auto count = 1 + random.below (4);

    for (size_t m = 0; m < count && bytes.getSize() > 4; ++m)
    {
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        const auto size = bytes.getSize();

        switch (random.below (7))
        {
            case 0:   // a bit
                data[offsetIn (random, size)] ^= (juce::uint8) (1u << random.below (8));
                break;

            case 1:   // a byte
                data[offsetIn (random, size)] = (juce::uint8) (random.chance (50) ? random.next() : (random.chance (50) ? 0xff : 0x80));
                break;

            case 2:   // a 16- or 32-bit field, in either byte order
            {
                const auto value = interestingValue (random, (juce::int64) size);
                const auto width = random.chance (50) ? 4u : 2u;
                const auto at = juce::jmin (offsetIn (random, size), size - width);
                const auto bigEndian = random.chance (50);

                for (size_t i = 0; i < width; ++i)
                    data[at + i] = (juce::uint8) (value >> (8 * (bigEndian ? width - 1 - i : i)));
                break;
            }

            case 3:   // cut
                bytes.setSize (random.chance (50) ? offsetIn (random, size) + 1 : random.below (size) + 1);
                break;

            case 4:   // a stretch repeated
            {
                const auto from = random.below (size);
                const auto length = juce::jmin (size - from, random.below (512) + 1);
                const juce::MemoryBlock copy (data + from, length);
                bytes.insert (copy.getData(), copy.getSize(), offsetIn (random, size));
                break;
            }

            case 5:   // a stretch removed
            {
                const auto from = offsetIn (random, size);
                bytes.removeSection (from, juce::jmin (size - from, random.below (64) + 1));
                break;
            }

            default:  // another file after this one: chains and trailing junk
            {
                const auto& other = seeds[random.below (seeds.size())].bytes;
                bytes.append (other.getData(), random.below (other.getSize()) + 1);
                break;
            }
        }
    }

    return bytes;
}

struct Outcome
{
    bool ended = false;
    bool ok = false;
    bool finite = true;
    bool honest = true;   // installed only from a file a decoder accepts, and no more than it decodes
    juce::String reason, notice;
    int channels = 0, frames = 0, decodedFrames = 0;
};

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    return NonFiniteGuard::allFinite (audio.getArrayOfReadPointers(), audio.getNumChannels(), audio.getNumSamples());
}

// Audio as the repair leaves it: finite and within the ceiling, before and after the conversion.
bool repaired (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (audio.getMagnitude (c, 0, audio.getNumSamples()) > SampleRepair::ceiling)
            return false;

    return allFinite (audio);
}

// Whether an import of the file that installed `frames` decoded frames could be believed: the
// file's content names a decoder, and decoding it again yields at least as many frames.
bool honestImport (const juce::File& file, int frames)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || AudioFileIdentifier::identify (in).kind == AudioFileIdentifier::Kind::none)
        return false;

    auto decoder = openAudioFile (file, {}).decoder;
    return decoder != nullptr && ImportTestFiles::decodeAll (*decoder).getNumSamples() >= frames;
}

// Imports the file on a worker thread as the user's import does, at a 48 kHz session.
Outcome importFile (const juce::File& file, bool reverse)
{
    Outcome outcome;
    juce::WaitableEvent completed;
    StudioImportingThread::Settings settings;
    settings.filePath = file.getFullPathName();
    settings.sessionSampleRate = 48000.0;
    settings.fastResample = true;
    settings.reverseResult = reverse;
    settings.peakCount = 64;

    auto worker = std::make_unique<StudioImportingThread> (settings, [] { return false; }, [] (int) {}, [] (bool) {},
                                                          [&outcome, &completed] (StudioImportingThread::Result&& result)
                                                          {
                                                              outcome.ok = result.ok;
                                                              outcome.reason = result.reason;
                                                              outcome.notice = result.notice;
                                                              outcome.channels = result.convertedAudio.getNumChannels();
                                                              outcome.decodedFrames = result.decodedAudio.getNumSamples();
                                                              outcome.frames = result.convertedAudio.getNumSamples();
                                                              outcome.finite = ! result.ok
                                                                               || (repaired (result.decodedAudio) && repaired (result.convertedAudio));

                                                              for (const auto& peak : result.peaks)
                                                                  outcome.finite = outcome.finite && std::isfinite (peak.min) && std::isfinite (peak.max);

                                                              completed.signal();
                                                          });
    worker->startThread();
    outcome.ended = completed.wait (30000) && worker->waitForThreadToExit (30000);

    if (! outcome.ended)
        worker.release();   // stuck: the run fails now, and deleting it would wait on it
    else if (outcome.ok)
        outcome.honest = honestImport (file, outcome.decodedFrames);

    return outcome;
}

// The framework's file writing syncs every file to disk, which would take most of the budget.
void writeWithoutSync (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        if (! bytes.isEmpty())
            std::fwrite (bytes.getData(), 1, bytes.getSize(), out);

        std::fclose (out);
    }
}

juce::File outputFolder()
{
    auto folder = juce::File (TAVIK_TEST_OUTPUT_DIR).getChildFile ("import-fuzzer");
    folder.createDirectory();
    return folder;
}

int replay (const juce::File& file)
{
    const auto outcome = importFile (file, false);

    if (! outcome.ended)
        std::cout << "did not end within 30 s\n";
    else if (outcome.ok)
        std::cout << "imported: " << outcome.channels << " channels, " << outcome.frames << " frames at 48 kHz"
                  << (outcome.finite ? "" : ", NOT FINITE") << (outcome.honest ? "" : ", NOT BACKED BY DECODING")
                  << (outcome.notice.isEmpty() ? "" : "; " + outcome.notice) << "\n";
    else
        std::cout << "refused: " << outcome.reason << "\n";

    return outcome.ended && outcome.finite && outcome.honest ? 0 : 1;
}
}

int main (int argc, char** argv)
{
    const auto options = FuzzOptions::parse (argc, argv, 0x7a51c0de);
    const auto seconds = options.seconds;

    if (options.replayFile != juce::File())
        return replay (options.replayFile);

    if (options.seedFolder != juce::File())
        return writeFuzzSeeds (options.seedFolder, makeSeeds()) ? 0 : 1;

    const auto seeds = makeSeeds();
    const auto folder = outputFolder();
    const auto input = folder.getChildFile ("current-input");   // what a crash was importing
    FuzzRandom random (options.seed);
    int inputs = 0, imported = 0, failures = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    // Every seed once as it is, then mutants until the time is up.
    for (size_t i = 0; juce::Time::getMillisecondCounterHiRes() < end || i < seeds.size(); ++i)
    {
        const auto bytes = i < seeds.size() ? seeds[i].bytes : mutate (seeds, random);
        writeWithoutSync (input, bytes);

        const auto outcome = importFile (input, random.chance (20));
        ++inputs;
        imported += outcome.ok ? 1 : 0;

        const auto seedAsExpected = i >= seeds.size() || outcome.ok != seeds[i].refused;

        if (! seedAsExpected)
            std::cout << "import fuzzer: the " << seeds[i].name << " seed was " << (outcome.ok ? "read" : "refused: " + outcome.reason) << "\n";

        if (outcome.ended && outcome.finite && outcome.honest && seedAsExpected)
            continue;

        const auto kept = folder.getChildFile ("failure-" + juce::String (++failures) + ".bin");
        input.copyFileTo (kept);
        std::cout << "import fuzzer: "
                  << (! outcome.ended ? "an import did not end"
                                      : (! outcome.honest ? "an import installed what decoding does not back" : "a seed was read or refused against its kind, or audio was not finite"))
                  << "; input kept as " << kept.getFullPathName() << "\n";

        if (! outcome.ended)
            break;   // a stuck worker leaves nothing safe to go on with
    }

    std::cout << "import fuzzer: " << inputs << " inputs from " << seeds.size() << " seeds in " << seconds << " s, "
              << imported << " imported\n";
    return failures == 0 ? 0 : 1;
}
