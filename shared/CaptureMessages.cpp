/*
 * Builds the messages that the two programs exchange as ValueTrees, and turns two of them back
 * into plain structs. Each make function fills a fresh tree property by property, in a fixed order
 * and without an undo manager, and leaves out optional properties that do not apply. The read
 * functions put a default in place of a missing property, so their callers get a complete struct
 * and judge the values themselves. Nothing here keeps state between calls.
 */
#include "CaptureMessages.h"

namespace TavikCaptureIpc
{
namespace
{
    // Every message of the helper carries the protocol version first.
    juce::ValueTree helperMessage (const juce::Identifier& type)
    {
        juce::ValueTree message (type);
        message.setProperty (MessageProperty::protocolVersion, captureIpcProtocolVersion, nullptr);
        return message;
    }
}

juce::ValueTree makeHello (const juce::String& authToken, int hostProcessId)
{
    // Not built through helperMessage, because a hello carries the token first and the protocol
    // version second.
    juce::ValueTree message (MessageType::hello);
    message.setProperty (MessageProperty::authToken, authToken, nullptr);
    message.setProperty (MessageProperty::protocolVersion, captureIpcProtocolVersion, nullptr);
    message.setProperty (MessageProperty::hostProcessId, hostProcessId, nullptr);
    return message;
}

HelloFields readHello (const juce::ValueTree& message)
{
    HelloFields fields;
    fields.authToken = message.getProperty (MessageProperty::authToken, juce::String()).toString();
    // A hello without a version reads as version 0, so the caller can tell it apart by comparing
    // numbers and needs no separate check for a missing property.
    fields.protocolVersion = (int) message.getProperty (MessageProperty::protocolVersion, 0);
    fields.hostProcessId = (int) message.getProperty (MessageProperty::hostProcessId, 0);
    return fields;
}

juce::ValueTree makeHelloOk (const juce::String& sessionId, int captureAuthorizationWire)
{
    auto message = helperMessage (MessageType::helloOk);
    message.setProperty (MessageProperty::sessionId, sessionId, nullptr);
    message.setProperty (MessageProperty::captureAuthorization, captureAuthorizationWire, nullptr);
    return message;
}

juce::ValueTree makeSharedMemoryReady (const juce::String& name, int bytes)
{
    auto message = helperMessage (MessageType::sharedMemoryReady);
    message.setProperty (MessageProperty::sharedMemoryRole, sharedMemoryRolePcmRing, nullptr);
    message.setProperty (MessageProperty::sharedMemoryName, name, nullptr);
    message.setProperty (MessageProperty::sharedMemoryBytes, bytes, nullptr);
    return message;
}

juce::ValueTree makeErrorReport (CaptureError code, const juce::String& text)
{
    auto message = helperMessage (MessageType::errorReport);
    message.setProperty (MessageProperty::errorCode, (int) code, nullptr);

    if (text.isNotEmpty())
        message.setProperty (MessageProperty::errorMessage, text, nullptr);

    return message;
}

juce::ValueTree makeProcessIcon (const juce::String& processIdentifier, const juce::MemoryBlock& pixels)
{
    // The size must match exactly: 4096 bytes make an icon, while 4095 or 5000 bytes are sent as
    // none. A partly filled or oversized block therefore never travels with a width and height
    // that do not describe it.
    const auto hasIcon = pixels.getSize() == processIconBytes;
    const auto side = hasIcon ? processIconSide : 0;

    auto message = helperMessage (MessageType::processIcon);
    message.setProperty (MessageProperty::processIdentifier, processIdentifier, nullptr);
    message.setProperty (MessageProperty::processIconWidth, side, nullptr);
    message.setProperty (MessageProperty::processIconHeight, side, nullptr);

    if (hasIcon)
        message.setProperty (MessageProperty::processIconPixels, pixels, nullptr);

    return message;
}

ProcessIconFields readProcessIcon (const juce::ValueTree& message)
{
    ProcessIconFields icon;
    icon.identifier = message.getProperty (MessageProperty::processIdentifier, "").toString();

    const int width = message.getProperty (MessageProperty::processIconWidth, 0);
    const int height = message.getProperty (MessageProperty::processIconHeight, 0);
    // Null when the property is missing or holds something other than binary data; the test below
    // relies on that.
    const auto* pixels = message.getProperty (MessageProperty::processIconPixels).getBinaryData();

    // The sides are checked before they are multiplied: a negative one would turn into a huge
    // size_t. A 32 x 32 icon needs 32 * 4 * 32 = 4096 bytes; a longer block passes and its tail is
    // ignored.
    if (width > 0 && height > 0 && width <= maxProcessIconSide && height <= maxProcessIconSide
        && pixels != nullptr && pixels->getSize() >= (size_t) width * 4 * (size_t) height)
    {
        icon.width = width;
        icon.height = height;
        // Borrowed from the message, not copied: the pointer holds only as long as the message
        // keeps this property.
        icon.pixels = static_cast<const juce::uint8*> (pixels->getData());
    }

    return icon;
}

juce::ValueTree makeCaptureState (bool isTargetSelected, const juce::String& processIdentifier,
                                  int captureAuthorizationWire, std::optional<TapFormat> tapFormat)
{
    auto message = helperMessage (MessageType::captureState);
    message.setProperty (MessageProperty::isTargetSelected, isTargetSelected, nullptr);
    message.setProperty (MessageProperty::processIdentifier, processIdentifier, nullptr);
    message.setProperty (MessageProperty::captureAuthorization, captureAuthorizationWire, nullptr);

    // Rate and channel count go together or not at all, so a reader never finds one without the
    // other.
    if (tapFormat.has_value())
    {
        message.setProperty (MessageProperty::targetSampleRate, tapFormat->sampleRate, nullptr);
        message.setProperty (MessageProperty::targetChannelCount, tapFormat->channelCount, nullptr);
    }

    return message;
}
}
