// A deterministic mutation fuzzer over the stem cache's reader: it starts from the shapes of the
// cache's hostile files (HostileStemFiles), each with the record a writer would have left to match it,
// mutates the file (header fields first) and the record, and reads each through the reader as the
// loader and the exports do. A crash is the sanitizer's to report; a case that breaks what the
// reader holds to (see StemCacheFuzzInput) fails the run and leaves its input in the test output
// folder.
//
//   stem_cache_fuzzer [--seconds N] [--seed N]   fuzz for N seconds (default 20)
//   stem_cache_fuzzer --replay FILE              read one input and report what happened
//   stem_cache_fuzzer --write-seeds FOLDER       writes the seed inputs

#include "stems_jobs/HostileStemFiles.h"

#include "FuzzOptions.h"
#include "FuzzRandom.h"
#include "FuzzSeeds.h"
#include "StemCacheFuzzInput.h"

#include <iostream>

namespace
{
juce::File outputFolder()
{
    return juce::File (TAVIK_TEST_OUTPUT_DIR).getChildFile ("stem-cache-fuzzer");
}

std::vector<FuzzSeed> makeSeeds()
{
    std::vector<FuzzSeed> seeds;

    constexpr int seedFrames = 2000;

    for (const auto& shape : HostileStemFiles::shapes (seedFrames))
        seeds.push_back ({ shape.name, StemCacheFuzzInput::make (shape.entry, shape.flac, shape.bytes), shape.failure != nullptr });

    const auto mono = HostileStemFiles::genuineFlac (1, seedFrames);
    seeds.push_back ({ "a mono FLAC stem", StemCacheFuzzInput::make (HostileStemFiles::recordOf (mono, seedFrames), true, mono) });

    // The genuine stem through a link at its name, and with another file swapped in at each of the
    // first asks of the reader.
    using Use = StemCacheFuzzInput::Use;
    const auto genuine = HostileStemFiles::genuineFlac (2, seedFrames);
    const auto record = HostileStemFiles::recordOf (genuine, seedFrames);
    seeds.push_back ({ "a genuine stem through a link", StemCacheFuzzInput::make (record, true, genuine, Use::link), true });

    for (int point = 0; point < 8; ++point)
        seeds.push_back ({ "a swap at ask " + juce::String (point + 1), StemCacheFuzzInput::make (record, true, genuine, Use::swap, point) });

    // Writes: a tone at full scale (the disk full at a few points, or never), then under each link
    // shape, and loud enough to be refused. The record's frame count is the disk's room in bytes.
    const auto tone = HostileFiles::samples (HostileFiles::tone (2, seedFrames), HostileFiles::Coding::int16);
    const auto writing = [&] (const juce::String& name, juce::int64 room, float level, int shape, bool refused)
    {
        seeds.push_back ({ name, StemCacheFuzzInput::make ({ room, {}, 44100.0, level }, true, tone, Use::write, shape), refused });
    };

    writing ("a write", -1, 1.0f, 0, false);

    for (const auto room : { 0, 100, 1000, 3000 })
        writing ("a write with room for " + juce::String (room) + " bytes", room, 1.0f, 0, true);

    for (int shape = 1; shape < 5; ++shape)
        writing ("a write under link shape " + juce::String (shape), -1, 1.0f, shape, true);

    writing ("a write of stems at +30 dBFS", -1, 40.0f, 0, true);
    writing ("a write of stems at +23 dBFS", -1, 14.0f, 0, false);
    return seeds;
}

const juce::MemoryBlock& pickSeed (const std::vector<FuzzSeed>& seeds, FuzzRandom& random)
{
    return seeds[random.below (seeds.size())].bytes;
}

void mutateOnce (juce::MemoryBlock& bytes, const std::vector<FuzzSeed>& seeds, FuzzRandom& random)
{
    constexpr auto header = StemCacheFuzzInput::headerBytes;
    const auto size = bytes.getSize();
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    switch (random.below (6))
    {
        case 0:   // a byte of the file's header (its format, its stated length and channels)
            if (size > header)
                data[header + random.below (juce::jmin ((size_t) 96, size - header))] ^= (juce::uint8) (1 + random.below (255));
            break;

        case 1:   // a byte anywhere in the file
            for (auto n = 1 + random.below (8); n > 0 && size > header; --n)
                data[header + random.below (size - header)] ^= (juce::uint8) (1 + random.below (255));
            break;

        case 2:   // cut the file
            if (size > header + 1)
                bytes.setSize (header + random.below (size - header));
            break;

        case 3:   // another length, rate or scale in the record
        {
            static const juce::int64 lengths[] = { 0, 1, 44099, 44100, 44101, 100000000, 2147483647, (juce::int64) 1 << 40, -1 };
            static const double rates[] = { 44100.0, 48000.0, 0.0, -1.0, 1.0e300, 8000.0 };
            static const float scales[] = { 1.0f, 0.5f, 1.0e-40f, 0.0f, -1.0f, 2.0f, 1.0e-30f };
            StemFileDescriptor entry;
            entry.numSamples = lengths[random.below (std::size (lengths))];
            entry.sampleRate = rates[random.below (std::size (rates))];
            entry.peakScale = scales[random.below (std::size (scales))];
            const auto record = StemCacheFuzzInput::make (entry, (data[20] & 1) != 0, {});
            bytes.copyFrom (record.getData(), 0, 20);
            break;
        }

        case 4:   // the other name, a foreign digest, another use; other track channels, another point
            if (random.chance (50))
                data[20] ^= (juce::uint8) (1 << random.below (4));
            else
                data[21] ^= (juce::uint8) (1 + random.below (255));
            break;

        default:  // another seed's file joined on
        {
            const auto& other = pickSeed (seeds, random);
            bytes.append (static_cast<const char*> (other.getData()) + header, other.getSize() - header);
            break;
        }
    }
}

juce::MemoryBlock mutate (const std::vector<FuzzSeed>& seeds, FuzzRandom& random)
{
    auto bytes = pickSeed (seeds, random);

    for (auto n = 1 + random.below (3); n > 0; --n)
        mutateOnce (bytes, seeds, random);

    return bytes;
}

StemCacheFuzzInput::Outcome runBlock (const juce::MemoryBlock& bytes)
{
    return StemCacheFuzzInput::run (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize());
}

int replay (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto outcome = runBlock (bytes);
    std::cout << "stem cache fuzzer: " << (outcome.taken ? "taken" : "refused") << ", largest allocation "
              << outcome.largestAllocation << " bytes" << (outcome.holds() ? juce::String() : ": " + outcome.problem) << "\n";
    return outcome.holds() ? 0 : 1;
}
}

int main (int argc, char** argv)
{
    const auto options = FuzzOptions::parse (argc, argv, 0x57e3cac4);

    if (options.replayFile != juce::File())
        return replay (options.replayFile);

    const auto seeds = makeSeeds();

    if (options.seedFolder != juce::File())
        return writeFuzzSeeds (options.seedFolder, seeds) ? 0 : 1;

    FuzzRandom random (options.seed);
    int inputs = 0, taken = 0, failures = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + options.seconds * 1000.0;

    // Every seed once as it is (each must be taken or refused as its shape says), then mutants.
    for (size_t i = 0; juce::Time::getMillisecondCounterHiRes() < end || i < seeds.size(); ++i)
    {
        const auto isSeed = i < seeds.size();
        const auto bytes = isSeed ? seeds[i].bytes : mutate (seeds, random);
        auto outcome = runBlock (bytes);
        ++inputs;
        taken += outcome.taken ? 1 : 0;

        if (isSeed && outcome.holds() && outcome.taken == seeds[i].refused)
            outcome.problem = seeds[i].name + (seeds[i].refused ? " was taken" : " was refused");

        if (outcome.holds())
            continue;

        outputFolder().createDirectory();
        const auto kept = outputFolder().getChildFile ("failure-" + juce::String (++failures) + ".bin");
        kept.replaceWithData (bytes.getData(), bytes.getSize());
        std::cout << "stem cache fuzzer: " << outcome.problem << "; input kept as " << kept.getFullPathName() << "\n";
    }

    std::cout << "stem cache fuzzer: " << inputs << " inputs from " << seeds.size() << " seeds in " << options.seconds << " s, "
              << taken << " taken\n";
    return failures == 0 ? 0 : 1;
}
