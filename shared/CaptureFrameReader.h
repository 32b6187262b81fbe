#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Cuts the bytes of a capture connection into messages, as they arrive in pieces of any size.
// The announced length is checked against a cap before anything is reserved for the payload, and
// the payload is read by BoundedTreeReader, so a peer cannot make this side allocate more than the
// cap, whatever it announces or counts. The cap is small until a hello has been accepted (only a
// hello may come first) and larger afterwards (a process list of many applications).
//
// A frame whose magic number is wrong or whose length exceeds the cap ends the stream: the reader
// takes nothing more and the owner closes the connection, since the frames after it cannot be
// found. A whole frame whose payload is no valid tree is dropped and reading goes on.
//
// Used by one thread at a time: the one that reads the connection.
class CaptureFrameReader
{
public:
    static constexpr juce::uint32 payloadLimitBeforeHello = 4096;
    static constexpr juce::uint32 payloadLimitAfterHello = 1u << 20;

    enum class Status
    {
        reading,      // every frame so far was well framed
        wrongMagic,   // a header did not begin with the magic number
        tooLong       // a header announced more than the cap
    };

    using MessageHandler = std::function<void (const juce::ValueTree&)>;

    CaptureFrameReader() = default;

    // The cap applies from the next header on.
    void setPayloadLimit (juce::uint32 bytes) noexcept { payloadLimit = bytes; }
    juce::uint32 getPayloadLimit() const noexcept { return payloadLimit; }

    // Takes the next bytes of the stream and calls onMessage with each whole message's tree, in
    // order. Returns the status after them; once it is not reading, further bytes are ignored.
    Status feed (const void* data, size_t size, const MessageHandler& onMessage);

    Status getStatus() const noexcept { return status; }

    // Part of a frame has come and the rest has not: the owner limits how long that may last.
    bool isMidFrame() const noexcept { return headerFill > 0 || inPayload; }

private:
    size_t takeHeader (const juce::uint8* data, size_t size);
    size_t takePayload (const juce::uint8* data, size_t size, const MessageHandler& onMessage);
    void startPayload();

    juce::uint32 payloadLimit = payloadLimitBeforeHello;
    Status status = Status::reading;

    juce::uint8 header[8] {};
    size_t headerFill = 0;
    bool inPayload = false;
    juce::MemoryBlock payload;
    size_t payloadFill = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureFrameReader)
};
