// A deterministic mutation fuzzer over the capture connection's frame reader: streams of frames as a
// hostile or broken peer might send them, before and after a hello, whole or in pieces. Its seeds
// are every message form the two programs exchange, frames that announce up to 4 GiB, and payloads
// whose property, child and value counts lie; mutations write announced lengths up to 2^31 and
// beyond, plant lying counts, flip, cut and join.
//
// After each input no single allocation may have exceeded the reader's cap, no message may have
// come out of a stream after its first broken frame, before a hello nothing but one hello may have
// passed the helper's hello gate, and no icon's pixels may lie outside the bytes that carried them.
// A failing input is kept in the test output folder.
//
//   capture_frame_fuzzer [--seconds N] [--seed N]   fuzz for N seconds (default 20)
//   capture_frame_fuzzer --write-seeds FOLDER       writes the seed inputs
//   capture_frame_fuzzer --replay FILE              runs one kept input and reports what it broke

#include "CaptureFrameFuzzInput.h"
#include "FuzzOptions.h"
#include "FuzzSeeds.h"
#include "FuzzRandom.h"

#include "shared/CaptureFrameReader.h"
#include "shared/CaptureFrameWriter.h"
#include "shared/CaptureMessages.h"

#include <iostream>

using namespace TavikCaptureIpc;

namespace
{
using Seed = FuzzSeed;

juce::File outputFolder()
{
    auto folder = juce::File (TAVIK_TEST_OUTPUT_DIR).getChildFile ("capture-frame-fuzzer");
    folder.createDirectory();
    return folder;
}

juce::MemoryOutputStream& u32 (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeInt ((int) value);
    return out;
}

juce::MemoryBlock input (bool afterHello, std::initializer_list<juce::MemoryBlock> frames)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) CaptureFrameFuzzInput::control (afterHello, 0));

    for (const auto& frame : frames)
        out << frame;

    return out.getMemoryBlock();
}

juce::MemoryBlock rawFrame (juce::uint32 announced, const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    u32 (u32 (out, captureIpcMagic), announced) << payload;
    return out.getMemoryBlock();
}

juce::MemoryBlock frameOf (const juce::ValueTree& message) { return CaptureFrameWriter::encode (message); }

juce::ValueTree processList (int applications)
{
    juce::ValueTree list (MessageType::processList);
    list.setProperty (MessageProperty::protocolVersion, captureIpcProtocolVersion, nullptr);

    for (int i = 0; i < applications; ++i)
    {
        juce::ValueTree process (processNodeType);
        process.setProperty (MessageProperty::processIdentifier, "org.example.app" + juce::String (i), nullptr);
        process.setProperty (MessageProperty::processDisplayName, "Application " + juce::String (i), nullptr);
        process.setProperty (MessageProperty::processPid, 100 + i, nullptr);
        process.setProperty (MessageProperty::processIsProducingAudio, i % 2 == 0, nullptr);
        list.appendChild (process, nullptr);
    }

    return list;
}

// A payload: the type, then these raw bytes for the counts and entries.
juce::MemoryBlock payload (const char* type, std::initializer_list<int> rest)
{
    juce::MemoryOutputStream out;
    out.writeString (type);

    for (auto b : rest)
        out.writeByte ((char) b);

    return out.getMemoryBlock();
}

// A tree of many small entries: cheap on the wire, costly in a tree's lists.
juce::MemoryBlock crowdedPayload (int properties, int children)
{
    juce::MemoryOutputStream out;
    out.writeString ("processList");
    out.writeCompressedInt (properties);

    for (int i = 0; i < properties; ++i)
    {
        const char name[] = { (char) ('a' + i % 26), (char) ('a' + i / 26 % 26), (char) ('a' + i / 676 % 26), (char) ('a' + i / 17576), 0 };
        out.write (name, sizeof (name));
        out.writeCompressedInt (0);
    }

    out.writeCompressedInt (children);

    for (int i = 0; i < children; ++i)
        out.writeString ("p"), out.writeCompressedInt (0), out.writeCompressedInt (0);

    return out.getMemoryBlock();
}

std::vector<Seed> makeSeeds()
{
    juce::MemoryBlock pixels (processIconBytes);
    pixels.fillWith (0x5a);
    const auto hello = frameOf (makeHello ("0123456789abcdef0123456789abcdef", 4242));
    const auto icon = frameOf (makeProcessIcon ("org.example.player", pixels));
    const auto lyingProperties = payload ("hello", { 4, 0xff, 0xff, 0xff, 0x7f, 0 });
    const auto lyingChildren = payload ("processList", { 0, 4, 0xff, 0xff, 0xff, 0x7f });
    const auto lyingString = payload ("hello", { 1, 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'x', 0, 0 });
    const auto lyingBinary = payload ("processIcon", { 1, 'p', 0, 4, 0, 0, 0, 0x40, 8, 1, 2, 3, 0 });

    auto lyingIcon = makeProcessIcon ("org.example.player", pixels);
    lyingIcon.setProperty (MessageProperty::processIconWidth, 256, nullptr);
    auto hugeIcon = makeProcessIcon ("org.example.player", pixels);
    hugeIcon.setProperty (MessageProperty::processIconWidth, 1, nullptr);
    hugeIcon.setProperty (MessageProperty::processIconHeight, 1024, nullptr);
    juce::ValueTree ownNames (juce::Identifier ("strangerType"));
    ownNames.setProperty (juce::Identifier ("strangerProperty"), 7, nullptr);

    const auto manyProperties = crowdedPayload (50000, 0);
    const auto manyChildren = crowdedPayload (0, 250000);

    juce::MemoryOutputStream deep;

    for (int level = 0; level < 20; ++level)
        deep.writeString ("n"), deep.writeByte (0), deep.writeByte (1), deep.writeByte (1);

    return {
        { "hello", input (false, { hello }) },
        { "hello in pieces", [&] { auto b = input (false, { hello, hello }); b[0] = (char) CaptureFrameFuzzInput::control (false, 3); return b; }() },
        { "conversation", input (true, { frameOf (makeHelloOk ("00112233445566778899aabbccddeeff", 4)),
                                         frameOf (makeSharedMemoryReady ("/qcb.0123456789abcdef01234567", 4194752)),
                                         frameOf (processList (20)), frameOf (makeErrorReport (CaptureError::noCaptureSources)) }) },
        { "icon", input (true, { icon }) },
        { "icon before hello", input (false, { icon }) },
        { "icon larger than its pixels", input (true, { frameOf (lyingIcon) }) },
        { "icon taller than an icon may be", input (true, { frameOf (hugeIcon) }) },
        { "a message before hello", input (false, { frameOf (juce::ValueTree (MessageType::listProcesses)), hello }) },
        { "a message right after hello", input (false, { hello, frameOf (juce::ValueTree (MessageType::selectProcess)) }) },
        { "names of the peer's own", input (false, { frameOf (ownNames), hello }) },
        { "capture state", input (true, { frameOf (makeCaptureState (true, "org.example.player", 4, TapFormat { 48000.0, 2 })),
                                          frameOf (makeErrorReport (CaptureError::tapStartFailed, "stage 'tap ' -10851")) }) },
        { "announces 2 GiB", input (true, { rawFrame (0x80000000u, {}), hello }) },
        { "announces 2 GiB less one", input (true, { rawFrame (0x7fffffffu, {}), hello }) },
        { "announces 4 GiB less one", input (false, { rawFrame (0xffffffffu, {}), hello }) },
        { "announces one past the cap", input (false, { rawFrame (CaptureFrameReader::payloadLimitBeforeHello + 1, {}), hello }) },
        { "lying property count", input (false, { rawFrame ((juce::uint32) lyingProperties.getSize(), lyingProperties), hello }) },
        { "lying child count", input (true, { rawFrame ((juce::uint32) lyingChildren.getSize(), lyingChildren), hello }) },
        { "lying string length", input (false, { rawFrame ((juce::uint32) lyingString.getSize(), lyingString), hello }) },
        { "lying binary length", input (true, { rawFrame ((juce::uint32) lyingBinary.getSize(), lyingBinary), hello }) },
        { "many properties", input (true, { rawFrame ((juce::uint32) manyProperties.getSize(), manyProperties) }) },
        { "many children", input (true, { rawFrame ((juce::uint32) manyChildren.getSize(), manyChildren) }) },
        { "deep nesting", input (true, { rawFrame ((juce::uint32) deep.getDataSize(), deep.getMemoryBlock()), hello }) },
    };
}

// Values that lengths and counts break on.
juce::uint32 interestingWord (FuzzRandom& random)
{
    static constexpr juce::uint32 words[] = { 0, 1, 3, 4, 4095, 4096, 4097, (1u << 20) - 1, 1u << 20, (1u << 20) + 1,
                                              0x7fffffffu, 0x80000000u, 0x80000001u, 0xffffffffu };
    return random.chance (70) ? words[random.below (std::size (words))] : (juce::uint32) random.below (0x80000001ull);
}

// The crowded seeds are large and slow to copy and read; mutants start from them only now and then.
const juce::MemoryBlock& pickSeed (const std::vector<Seed>& seeds, FuzzRandom& random)
{
    for (;;)
        if (const auto& seed = seeds[random.below (seeds.size())]; seed.bytes.getSize() < 65536 || random.chance (5))
            return seed.bytes;
}

void mutateOnce (juce::MemoryBlock& bytes, const std::vector<Seed>& seeds, FuzzRandom& random)
{
    const auto size = bytes.getSize();

    switch (random.below (7))
    {
        case 0:   // an announced length, a count or a value length: write a word anywhere
        case 1:
            if (size >= 5)
            {
                const auto word = juce::ByteOrder::swapIfBigEndian (interestingWord (random));
                bytes.copyFrom (&word, (int) (1 + random.below (size - 4)), 4);
            }
            break;

        case 2:   // plant a compressed int that lies
        {
            static const juce::uint8 lies[][5] = { { 4, 0xff, 0xff, 0xff, 0x7f }, { 4, 0, 0, 0, 0x80 }, { 3, 0xff, 0xff, 0xff, 0 },
                                                   { 0x84, 1, 0, 0, 0 }, { 5, 1, 1, 1, 1 } };
            const auto& lie = lies[random.below (std::size (lies))];
            bytes.insert (lie, 5, 1 + random.below (size));
            break;
        }

        case 3:   // flip bytes
            for (auto n = 1 + random.below (8); n > 0 && size > 1; --n)
                bytes[(int) (1 + random.below (size - 1))] ^= (char) (1 + random.below (255));
            break;

        case 4:   // cut
            if (size > 2)
                bytes.setSize (1 + random.below (size - 1));
            break;

        case 5:   // join another seed's stream
        {
            const auto& other = pickSeed (seeds, random);
            bytes.append (static_cast<const char*> (other.getData()) + 1, other.getSize() - 1);
            break;
        }

        default:  // another cap or another cut into pieces
            bytes[0] = (char) CaptureFrameFuzzInput::control (random.chance (50), (int) random.below (128));
            break;
    }
}

juce::MemoryBlock mutate (const std::vector<Seed>& seeds, FuzzRandom& random)
{
    auto bytes = pickSeed (seeds, random);

    for (auto n = 1 + random.below (4); n > 0; --n)
        mutateOnce (bytes, seeds, random);

    return bytes;
}

CaptureFrameFuzzInput::Outcome runBlock (const juce::MemoryBlock& bytes)
{
    return CaptureFrameFuzzInput::run (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize());
}

void describe (const CaptureFrameFuzzInput::Outcome& outcome)
{
    std::cout << "capture frame fuzzer: largest allocation " << outcome.largestAllocation << " bytes for a cap of "
              << outcome.payloadLimit << (outcome.messageAfterStreamEnded ? ", a message after the stream ended" : "")
              << (outcome.strangerPassedTheGate ? ", past the hello gate" : "") << (outcome.iconPastItsPixels ? ", an icon past its pixels" : "") << "\n";
}

int replay (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto outcome = runBlock (bytes);
    describe (outcome);
    return outcome.holds() ? 0 : 1;
}
}

int main (int argc, char** argv)
{
    const auto options = FuzzOptions::parse (argc, argv, 0xca97f2b4);
    const auto seconds = options.seconds;

    if (options.replayFile != juce::File())
        return replay (options.replayFile);

    if (options.seedFolder != juce::File())
        return writeFuzzSeeds (options.seedFolder, makeSeeds()) ? 0 : 1;

    const auto seeds = makeSeeds();
    FuzzRandom random (options.seed);
    int inputs = 0, failures = 0;
    juce::int64 messages = 0;
    size_t largest = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    // Every seed once as it is, then mutants until the time is up.
    for (size_t i = 0; juce::Time::getMillisecondCounterHiRes() < end || i < seeds.size(); ++i)
    {
        const auto bytes = i < seeds.size() ? seeds[i].bytes : mutate (seeds, random);
        const auto outcome = runBlock (bytes);
        ++inputs;
        messages += outcome.messages;
        largest = std::max (largest, outcome.largestAllocation);

        if (outcome.holds())
            continue;

        const auto kept = outputFolder().getChildFile ("failure-" + juce::String (++failures) + ".bin");
        kept.replaceWithData (bytes.getData(), bytes.getSize());
        describe (outcome);
        std::cout << "capture frame fuzzer: input kept as " << kept.getFullPathName() << "\n";
    }

    std::cout << "capture frame fuzzer: " << inputs << " inputs from " << seeds.size() << " seeds in " << seconds << " s, "
              << messages << " messages read, largest allocation " << largest << " bytes\n";
    return failures == 0 ? 0 : 1;
}
