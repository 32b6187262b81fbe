/*
 * Pins down what the capture messages look like on the wire and how they read back. Two tests
 * compare whole encoded frames with bytes built by hand, so a change of order, name or number
 * shows up. The others build a message and inspect its properties, mostly from small case tables
 * that include the values just outside each accepted range. Expected numbers are mostly written as
 * literals, so that changing a shared constant cannot silently change the test with it.
 */
#include "shared/CaptureFrameWriter.h"
#include "shared/CaptureMessages.h"
#include "CaptureWireBytes.h"

#include <gtest/gtest.h>

using namespace TavikCaptureIpc;

namespace
{
// Copies the encoded block into a vector so that EXPECT_EQ compares contents rather than
// addresses. The two pointers select the vector's range constructor, with the end one past the
// last byte.
std::vector<std::uint8_t> frameBytes (const juce::ValueTree& message)
{
    const auto block = CaptureFrameWriter::encode (message);
    const auto* start = static_cast<const std::uint8_t*> (block.getData());
    return { start, start + block.getSize() };
}

const juce::String token = "0123456789abcdef0123456789abcdef";
}

TEST (CaptureMessages, HelloFrameHasTheExactWireBytes)
{
    // The tree is written as its type, the property count, the properties in the order they were
    // set, then the child count. Reordering the setters in makeHello would therefore break this
    // even with equal values.
    const auto expected = CaptureWireBytes()
        .text ("hello").count (3)
        .stringProperty ("authToken", token.toStdString())
        .intProperty ("protocolVersion", 3)
        .intProperty ("hostProcessId", 4242)
        .count (0)
        .framed();

    EXPECT_EQ (frameBytes (makeHello (token, 4242)), expected);
}

TEST (CaptureMessages, ErrorReportWithoutTextHasTheExactWireBytes)
{
    // The count is 2, not 3: with no text the message property is left out altogether rather than
    // sent as an empty string.
    const auto expected = CaptureWireBytes()
        .text ("errorReport").count (2)
        .intProperty ("protocolVersion", 3)
        .intProperty ("errorCode", 4)
        .count (0)
        .framed();

    EXPECT_EQ (frameBytes (makeErrorReport (CaptureError::protocolMismatch)), expected);
}

TEST (CaptureMessages, ErrorReportCarriesItsTextOnlyWhenThereIsOne)
{
    struct Case { CaptureError code; juce::String text; bool hasMessage; };
    const Case cases[] = {
        { CaptureError::protocolMismatch, {}, false },
        { CaptureError::sharedMemoryFailed, {}, false },
        { CaptureError::targetNotFound, {}, false },
        { CaptureError::noCaptureSources, {}, false },
        { CaptureError::captureDenied, "the OS reports audio capture as denied for this application", true },
        { CaptureError::tapStartFailed, "tap start failed", true },
    };

    for (const auto& c : cases)
    {
        const auto message = makeErrorReport (c.code, c.text);
        SCOPED_TRACE ((int) c.code);
        EXPECT_EQ (message.getType(), MessageType::errorReport);
        EXPECT_EQ ((int) message[MessageProperty::errorCode], (int) c.code);
        EXPECT_EQ ((int) message[MessageProperty::protocolVersion], 3);
        // Presence needs its own check, because a missing property also converts to an empty
        // string and would satisfy the text comparison below.
        EXPECT_EQ (message.hasProperty (MessageProperty::errorMessage), c.hasMessage);
        EXPECT_EQ (message[MessageProperty::errorMessage].toString(), c.text);
    }
}

TEST (CaptureMessages, ErrorCodesHaveTheirWireValues)
{
    // These numbers travel in errorCode, so an enumerator added in the middle must not shift the
    // ones after it.
    EXPECT_EQ ((int) CaptureError::none, 0);
    EXPECT_EQ ((int) CaptureError::protocolMismatch, 4);
    EXPECT_EQ ((int) CaptureError::sharedMemoryFailed, 5);
    EXPECT_EQ ((int) CaptureError::takeWriteFailed, 8);
    EXPECT_EQ ((int) CaptureError::takeFormatChanged, 9);
    EXPECT_EQ ((int) CaptureError::captureDenied, 12);
    EXPECT_EQ ((int) CaptureError::tapStartFailed, 13);
    EXPECT_EQ ((int) CaptureError::targetNotFound, 14);
    EXPECT_EQ ((int) CaptureError::noCaptureSources, 15);
    EXPECT_EQ ((int) CaptureError::takeEmpty, 16);
}

TEST (CaptureMessages, AMissingHelloPropertyReadsAsItsDefault)
{
    // A hello without properties still reads without failing; its version 0 differs from the
    // current 3, so it cannot pass for a current one.
    const auto bare = readHello (juce::ValueTree (MessageType::hello));
    EXPECT_EQ (bare.authToken, juce::String());
    EXPECT_EQ (bare.protocolVersion, 0);
    EXPECT_EQ (bare.hostProcessId, 0);

    const auto full = readHello (makeHello (token, 77));
    EXPECT_EQ (full.authToken, token);
    EXPECT_EQ (full.protocolVersion, captureIpcProtocolVersion);
    EXPECT_EQ (full.hostProcessId, 77);
}

TEST (CaptureMessages, ProcessIconCarriesPixelsOnlyForAWholeIcon)
{
    struct Case { size_t pixelBytes; int side; bool hasPixels; };
    // A whole icon is 32 x 32 pixels at 4 bytes each, 4096 bytes. One byte less or more gives side
    // 0 and no pixel property, the same as an empty block.
    const Case cases[] = { { 0, 0, false }, { 4095, 0, false }, { 4096, 32, true }, { 4097, 0, false } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock pixels (c.pixelBytes, true);
        const auto message = makeProcessIcon ("org.example.player", pixels);
        SCOPED_TRACE ((int) c.pixelBytes);
        EXPECT_EQ (message[MessageProperty::processIdentifier].toString(), "org.example.player");
        EXPECT_EQ ((int) message[MessageProperty::processIconWidth], c.side);
        EXPECT_EQ ((int) message[MessageProperty::processIconHeight], c.side);
        EXPECT_EQ (message.hasProperty (MessageProperty::processIconPixels), c.hasPixels);
    }
}

TEST (CaptureMessages, CaptureStateCarriesTheFormatOnlyWhileATapExists)
{
    // Permission 3 becomes 4 on the wire. The identifier is present even when empty, whereas the
    // format properties are absent without a tap.
    const auto idle = makeCaptureState (false, {}, captureAuthorizationWireValue (3), std::nullopt);
    EXPECT_FALSE ((bool) idle[MessageProperty::isTargetSelected]);
    EXPECT_TRUE (idle.hasProperty (MessageProperty::processIdentifier));
    EXPECT_EQ (idle[MessageProperty::processIdentifier].toString(), juce::String());
    EXPECT_EQ ((int) idle[MessageProperty::captureAuthorization], 4);
    EXPECT_FALSE (idle.hasProperty (MessageProperty::targetSampleRate));
    EXPECT_FALSE (idle.hasProperty (MessageProperty::targetChannelCount));

    const auto running = makeCaptureState (true, "org.example.player", 4, TapFormat { 48000.0, 2 });
    EXPECT_TRUE ((bool) running[MessageProperty::isTargetSelected]);
    EXPECT_DOUBLE_EQ ((double) running[MessageProperty::targetSampleRate], 48000.0);
    EXPECT_EQ ((int) running[MessageProperty::targetChannelCount], 2);
}

TEST (CaptureMessages, HelperMessagesOpenWithTheProtocolVersion)
{
    const juce::ValueTree messages[] = {
        makeHelloOk ("a", 4), makeSharedMemoryReady ("/qcb.000000000000000000000000", 4194752),
        makeErrorReport (CaptureError::noCaptureSources), makeProcessIcon ("x", {}),
        makeCaptureState (false, {}, 1, std::nullopt),
    };

    for (const auto& message : messages)
    {
        SCOPED_TRACE (message.getType().toString());
        // Position matters here, not just presence: each builder has to set the version before its
        // other properties.
        EXPECT_EQ (message.getPropertyName (0), MessageProperty::protocolVersion);
        EXPECT_EQ ((int) message[MessageProperty::protocolVersion], 3);
    }

    const auto ready = makeSharedMemoryReady ("/qcb.000000000000000000000000", 4194752);
    EXPECT_EQ ((int) ready[MessageProperty::sharedMemoryRole], 0);
    // 4194752 is 4194304 + 448, or 0x400000 + 0x1C0, so the size must arrive unrounded.
    EXPECT_EQ ((int) ready[MessageProperty::sharedMemoryBytes], 0x4001C0);
}

TEST (CaptureMessages, AuthorizationGoesOnTheWireAsOneMoreElseTwo)
{
    // Only 0 to 4 are shifted up by one. Anything outside falls back to 2, so -1 does not become 0
    // and 5 does not become 6.
    const std::pair<int, int> cases[] = { { -1, 2 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 2 }, { 1000, 2 } };

    for (const auto& [permission, wire] : cases)
        EXPECT_EQ (captureAuthorizationWireValue (permission), wire) << permission;
}

TEST (CaptureMessages, IdentifiersSpellTheirWireNames)
{
    // Types and property names are sent as text, so renaming an identifier's string changes the
    // protocol even though the code still compiles.
    EXPECT_EQ (MessageType::sharedMemoryMapped.toString(), "sharedMemoryMapped");
    EXPECT_EQ (MessageType::shutdownSession.toString(), "shutdownSession");
    EXPECT_EQ (MessageProperty::processIsProducingAudio.toString(), "processIsProducingAudio");
    EXPECT_EQ (processNodeType.toString(), "process");
}
