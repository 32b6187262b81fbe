/*
 * Checks the framing and the tree format spoken between plug-in and helper. A frame is a magic
 * number and a payload length, four bytes each, followed by a serialized value tree. The tests
 * encode messages or build raw bytes by hand, feed them to a CaptureFrameReader and look at the
 * messages delivered and the status left behind. A bad header ends the stream, while a bad payload
 * inside a good frame is dropped and reading goes on. Some tests call BoundedTreeReader directly
 * to probe its limits and its vocabulary.
 */
#include "shared/BoundedTreeReader.h"
#include "shared/CaptureFrameReader.h"
#include "shared/CaptureFrameWriter.h"
#include "shared/CaptureMessages.h"
#include "CaptureWireBytes.h"

#include <gtest/gtest.h>

using namespace TavikCaptureIpc;

namespace
{
// What a run of feeds produced: the messages in order of arrival and the status of the last feed.
// An empty stream makes no feed and leaves the status at reading.
struct Collected
{
    std::vector<juce::ValueTree> messages;
    CaptureFrameReader::Status status = CaptureFrameReader::Status::reading;
};

std::vector<std::uint8_t> asBytes (const juce::MemoryBlock& block)
{
    const auto* start = static_cast<const std::uint8_t*> (block.getData());
    return { start, start + block.getSize() };
}

// Feeds the stream in pieces of at most pieceSize bytes.
Collected feedInPieces (CaptureFrameReader& reader, const std::vector<std::uint8_t>& stream, size_t pieceSize)
{
    Collected result;

    for (size_t start = 0; start < stream.size(); start += pieceSize)
        result.status = reader.feed (stream.data() + start, juce::jmin (pieceSize, stream.size() - start),
                                     [&] (const juce::ValueTree& message) { result.messages.push_back (message); });

    return result;
}

// Uses a fresh reader and a piece larger than the stream, so everything goes in with a single
// feed. Without a limit given, the smaller cap from before the hello applies.
Collected feed (const std::vector<std::uint8_t>& stream, juce::uint32 limit = CaptureFrameReader::payloadLimitBeforeHello)
{
    CaptureFrameReader reader;
    reader.setPayloadLimit (limit);
    return feedInPieces (reader, stream, stream.size() + 1);
}

// Mixes text, integers and booleans, has children, and holds a name with a two-byte UTF-8
// character, so a length counted in characters instead of bytes would show up.
juce::ValueTree processList()
{
    juce::ValueTree list (MessageType::processList);
    list.setProperty (MessageProperty::protocolVersion, 3, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree process (processNodeType);
        process.setProperty (MessageProperty::processIdentifier, "org.example.app" + juce::String (i), nullptr);
        process.setProperty (MessageProperty::processDisplayName, juce::String::fromUTF8 ("Spieler \xc3\xbc"), nullptr);
        process.setProperty (MessageProperty::processPid, 1000 + i, nullptr);
        process.setProperty (MessageProperty::processIsProducingAudio, i == 1, nullptr);
        list.appendChild (process, nullptr);
    }

    return list;
}

std::vector<std::uint8_t> concat (std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;

    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());

    return all;
}

// Serves as a probe after other bytes: if it is delivered, the reader found the start of the next
// frame again; if not, the stream had ended or the bytes were taken as payload.
const auto validHello = asBytes (CaptureFrameWriter::encode (makeHello ("0123456789abcdef0123456789abcdef", 1)));
}

TEST (CaptureFrames, EveryMessageFormReadsBackAsTheFrameworkReadsIt)
{
    juce::MemoryBlock pixels (processIconBytes);
    pixels.fillWith (0x7f);

    // The fractional sample rate 44100.5 shows that the value travels as a double; as an integer
    // it would come back different.
    const juce::ValueTree messages[] = {
        makeHello ("token", 12), makeHelloOk ("abc", 4), makeSharedMemoryReady ("/qcb.x", 4194752),
        makeErrorReport (CaptureError::tapStartFailed, "stage 'tap ' -10851 0xffffd59d"),
        makeProcessIcon ("org.example", pixels), makeCaptureState (true, "org.example", 4, TapFormat { 44100.5, 2 }),
        processList(), juce::ValueTree (MessageType::listProcesses),
    };

    for (const auto& message : messages)
    {
        SCOPED_TRACE (message.getType().toString());
        const auto frame = asBytes (CaptureFrameWriter::encode (message));
        const auto got = feed (frame, CaptureFrameReader::payloadLimitAfterHello);

        ASSERT_EQ (got.messages.size(), 1u);
        EXPECT_TRUE (got.messages[0].isEquivalentTo (message));
        // The payload begins at byte 8, after the two header words. The framework's own parser
        // must get the same tree from it as the bounded reader does.
        EXPECT_TRUE (got.messages[0].isEquivalentTo (juce::ValueTree::readFromData (frame.data() + 8, frame.size() - 8)));
        EXPECT_EQ (got.status, CaptureFrameReader::Status::reading);
    }
}

TEST (CaptureFrames, FramesSplitAnywhereReadTheSame)
{
    const auto stream = concat ({ validHello, asBytes (CaptureFrameWriter::encode (processList())), validHello });

    // One byte at a time splits every header and payload, 8 ends the first piece exactly between
    // header and payload, 3 and 13 cut across that border, and the full size puts three frames
    // into one feed.
    for (size_t piece : { (size_t) 1, (size_t) 3, (size_t) 8, (size_t) 13, stream.size() })
    {
        CaptureFrameReader reader;
        reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);
        const auto got = feedInPieces (reader, stream, piece);
        SCOPED_TRACE ((int) piece);
        ASSERT_EQ (got.messages.size(), 3u);
        EXPECT_EQ (got.messages[1].getNumChildren(), 3);
        EXPECT_EQ (got.status, CaptureFrameReader::Status::reading);
    }
}

TEST (CaptureFrames, TheCapEndsTheStreamBeforeThePayloadIsTaken)
{
    struct Case { const char* name; juce::uint32 limit; juce::uint32 announced; CaptureFrameReader::Status status; };
    // The caps are inclusive: 4096 passes before the hello and 4097 does not. The two largest
    // lengths catch careless arithmetic: 0x80000000 is negative as a signed 32-bit number, and
    // 0xffffffff plus the 8 header bytes wraps round to 7.
    const Case cases[] = {
        { "at the cap before hello", CaptureFrameReader::payloadLimitBeforeHello, 4096, CaptureFrameReader::Status::reading },
        { "one past the cap before hello", CaptureFrameReader::payloadLimitBeforeHello, 4097, CaptureFrameReader::Status::tooLong },
        { "an icon before hello", CaptureFrameReader::payloadLimitBeforeHello, 4200, CaptureFrameReader::Status::tooLong },
        { "an icon after hello", CaptureFrameReader::payloadLimitAfterHello, 4200, CaptureFrameReader::Status::reading },
        { "one past the cap after hello", CaptureFrameReader::payloadLimitAfterHello, (1u << 20) + 1, CaptureFrameReader::Status::tooLong },
        { "2 GiB", CaptureFrameReader::payloadLimitAfterHello, 0x80000000u, CaptureFrameReader::Status::tooLong },
        { "4 GiB less one", CaptureFrameReader::payloadLimitAfterHello, 0xffffffffu, CaptureFrameReader::Status::tooLong },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only a header is built, with no payload of the announced size, so a refusal must come
        // from the length alone.
        auto stream = CaptureWireBytes().u32 (captureIpcMagic).u32 (c.announced).data;
        const auto got = feed (concat ({ stream, validHello }), c.limit);
        EXPECT_EQ (got.status, c.status);
        EXPECT_TRUE (got.messages.empty());   // a refused header ends the stream; an accepted one swallows the hello
    }
}

TEST (CaptureFrames, AWrongMagicNumberEndsTheStream)
{
    // The payload is a well-formed hello without properties or children, so the magic number is
    // the one thing wrong. The hello before it is still delivered, the one after it is not.
    const auto wrong = CaptureWireBytes().text ("hello").count (0).count (0).framed (0x2c9eb4f2u);
    const auto got = feed (concat ({ validHello, wrong, validHello }));
    EXPECT_EQ (got.status, CaptureFrameReader::Status::wrongMagic);
    EXPECT_EQ (got.messages.size(), 1u);
}

TEST (CaptureFrames, PayloadsThatAreNoValidTreeAreDroppedAndReadingGoesOn)
{
    const auto helloType = CaptureWireBytes().text ("hello");
    struct Case { const char* name; std::vector<std::uint8_t> payload; };
    // A count is one byte saying how many little-endian bytes follow, with its top bit marking a
    // negative number: 4, ff ff ff 7f is 2147483647, and 0x81, 1 is -1. A property value is its
    // size as such a count, then a type byte, then the data. So 1, 4, 1, 3, 0, 0 announces four
    // bytes, of which the first says integer and three remain where four are needed.
    const Case cases[] = {
        { "empty payload", {} },
        { "empty type", CaptureWireBytes().text ("").count (0).count (0).data },
        { "type without terminator", CaptureWireBytes().bytes ({ 'h', 'e', 'l', 'l', 'o' }).data },
        { "property count past the bytes", CaptureWireBytes (helloType).bytes ({ 4, 0xff, 0xff, 0xff, 0x7f }).count (0).data },
        { "property count a little past the bytes", CaptureWireBytes (helloType).count (5).intProperty ("a", 1).count (0).data },
        { "negative property count", CaptureWireBytes (helloType).bytes ({ 0x81, 1 }).count (0).data },
        { "child count past the bytes", CaptureWireBytes (helloType).count (0).bytes ({ 4, 0xff, 0xff, 0xff, 0x7f }).data },
        { "child count a little past the bytes", CaptureWireBytes (helloType).count (0).count (3).text ("p").count (0).count (0).data },
        { "compressed int of five bytes", CaptureWireBytes (helloType).bytes ({ 5, 1, 0, 0, 0, 0 }).count (0).data },
        { "value longer than the bytes", CaptureWireBytes (helloType).count (1).text ("authToken").bytes ({ 4, 0, 0, 0, 0x10, 5 }).text ("x").count (0).data },
        { "int of three bytes", CaptureWireBytes (helloType).count (1).text ("a").bytes ({ 1, 4, 1, 3, 0, 0 }).count (0).data },
        { "array value", CaptureWireBytes (helloType).count (1).text ("a").bytes ({ 1, 2, 7, 0 }).count (0).data },
        { "unknown value type", CaptureWireBytes (helloType).count (1).text ("a").bytes ({ 1, 1, 42 }).count (0).data },
        { "empty property name", CaptureWireBytes (helloType).count (1).intProperty ("", 1).count (0).data },
        { "broken UTF-8 in a value", CaptureWireBytes (helloType).count (1).text ("a").bytes ({ 1, 4, 5, 0xc3, 0x28, 0 }).count (0).data },
        { "broken UTF-8 in a name", CaptureWireBytes().bytes ({ 'h', 0xff, 0 }).count (0).count (0).data },
        { "missing child count", CaptureWireBytes (helloType).count (0).data },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The header gives the payload's true size, so the frame is sound and the reader knows
        // where the next one begins. For the empty payload it announces 0, and the frame must
        // finish without a further byte.
        const auto frame = CaptureWireBytes().u32 (captureIpcMagic).u32 ((juce::uint32) c.payload.size()).data;
        const auto got = feed (concat ({ frame, c.payload, validHello }));
        EXPECT_EQ (got.status, CaptureFrameReader::Status::reading);
        // Most of these payloads name the type hello themselves, so the count matters as much as
        // the type: a bad payload let through would make two messages.
        ASSERT_EQ (got.messages.size(), 1u);
        EXPECT_EQ (got.messages[0].getType(), MessageType::hello);
    }
}

TEST (CaptureFrames, NestingDeeperThanTheLimitIsRefused)
{
    // Writes depth nodes with one child each and then a leaf. A child follows directly after its
    // parent's child count, with no closing mark, so nested (2) gives three nodes with the leaf
    // two levels below the root.
    const auto nested = [] (int depth)
    {
        CaptureWireBytes bytes;

        for (int level = 0; level < depth; ++level)
            bytes.text ("process").count (0).count (1);

        bytes.text ("process").count (0).count (0);
        return bytes.data;
    };

    const auto deepest = nested (BoundedTreeReader::maxDepth);
    EXPECT_TRUE (BoundedTreeReader::read (deepest.data(), deepest.size(), captureIpcNames()).isValid());

    const auto tooDeep = nested (BoundedTreeReader::maxDepth + 1);
    EXPECT_FALSE (BoundedTreeReader::read (tooDeep.data(), tooDeep.size(), captureIpcNames()).isValid());
}

TEST (CaptureFrames, ANodeHoldsNoMoreEntriesThanItsLimits)
{
    struct Case { const char* name; size_t properties; size_t children; bool valid; };
    const Case cases[] = {
        { "properties at the limit", BoundedTreeReader::maxProperties, 0, true },
        { "one property past the limit", BoundedTreeReader::maxProperties + 1, 0, false },
        { "children at the limit", 0, BoundedTreeReader::maxChildren, true },
        { "one child past the limit", 0, BoundedTreeReader::maxChildren + 1, false },
    };

    BoundedTreeReader::Vocabulary names { MessageType::processList, processNodeType };

    // Runs one past the limit so that the surplus property has a known name too. Otherwise it
    // could be skipped as unknown, and the test would not show that the count is what gets
    // refused.
    for (size_t i = 0; i <= BoundedTreeReader::maxProperties; ++i)
        names.emplace_back ("p" + juce::String (i));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureWireBytes bytes;
        bytes.text ("processList").count ((int) c.properties);

        // The names differ because a tree keeps one value per name; repeated names would collapse,
        // and the number of properties read back would be too low.
        for (size_t i = 0; i < c.properties; ++i)
            bytes.intProperty ("p" + std::to_string (i), (std::uint32_t) i);

        bytes.count ((int) c.children);

        for (size_t i = 0; i < c.children; ++i)
            bytes.text ("process").count (0).count (0);

        const auto tree = BoundedTreeReader::read (bytes.data.data(), bytes.data.size(), names);
        EXPECT_EQ (tree.isValid(), c.valid);
        // A node over its limit makes the whole tree invalid instead of being cut down to the
        // limit, so nothing may be left in it.
        EXPECT_EQ ((size_t) tree.getNumProperties(), c.valid ? c.properties : 0);
        EXPECT_EQ ((size_t) tree.getNumChildren(), c.valid ? c.children : 0);
    }
}

// A name the peer chose never becomes an identifier: a property of another name is skipped, a child
// of another type left out, and a message of another type is no message at all.
TEST (CaptureFrames, OnlyTheVocabularysNamesAreRead)
{
    struct Case { const char* name; CaptureWireBytes bytes; bool valid; int properties; int children; };

    // Skipped parts must still be read to their end: the known process after the unknown child is
    // found only once that child's two counts are consumed. In the last case the unknown child
    // announces five properties and the bytes stop, so the whole message is refused although the
    // child would have been left out.
    const Case cases[] = {
        { "a known message", CaptureWireBytes().text ("hello").count (1).intProperty ("protocolVersion", 3).count (0), true, 1, 0 },
        { "an unknown property is skipped",
          CaptureWireBytes().text ("hello").count (2).intProperty ("zz-peer-name-1", 7).intProperty ("protocolVersion", 3).count (0), true, 1, 0 },
        { "an unknown child is left out",
          CaptureWireBytes().text ("processList").count (0).count (2).text ("zz-peer-node").count (0).count (0)
                            .text ("process").count (0).count (0), true, 0, 1 },
        { "an unknown message type", CaptureWireBytes().text ("zz-peer-type").count (0).count (0), false, 0, 0 },
        { "an unknown child must still be well formed",
          CaptureWireBytes().text ("processList").count (0).count (1).text ("zz-peer-node").count (5), false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = BoundedTreeReader::read (c.bytes.data.data(), c.bytes.data.size(), captureIpcNames());
        ASSERT_EQ (tree.isValid(), c.valid);
        EXPECT_EQ (tree.getNumProperties(), c.properties);
        EXPECT_EQ (tree.getNumChildren(), c.children);
    }
}

TEST (CaptureFrames, TheFrameworkWriterAndThisWriterAgree)
{
    // What the framework's interprocess connection would send: header words, then the tree.
    const auto message = processList();
    juce::MemoryOutputStream payload;
    message.writeToStream (payload);

    const auto expected = concat ({ CaptureWireBytes().u32 (captureIpcMagic).u32 ((juce::uint32) payload.getDataSize()).data,
                                    asBytes (payload.getMemoryBlock()) });
    // Compares byte for byte, which is stricter than reading back: a writer and a reader sharing
    // the same mistake would still agree with each other.
    EXPECT_EQ (asBytes (CaptureFrameWriter::encode (message)), expected);
}
