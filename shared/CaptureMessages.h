#pragma once

#include "CaptureIpcVocabulary.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The messages whose form the two programs must agree on to the property: which properties a
// message carries, in which order, and which it leaves out. Readers take a missing property as its
// default ("" for texts, 0 for numbers).
namespace TavikCaptureIpc
{
    // What the helper reads of a hello, with the defaults of missing properties.
    struct HelloFields
    {
        juce::String authToken;
        int protocolVersion = 0;
        int hostProcessId = 0;
    };

    // The tap's format while a capture runs.
    struct TapFormat
    {
        double sampleRate = 0.0;
        int channelCount = 0;
    };

    juce::ValueTree makeHello (const juce::String& authToken, int hostProcessId);
    HelloFields readHello (const juce::ValueTree& message);

    juce::ValueTree makeHelloOk (const juce::String& sessionId, int captureAuthorizationWire);
    juce::ValueTree makeSharedMemoryReady (const juce::String& name, int bytes);

    // An empty message leaves errorMessage out altogether.
    juce::ValueTree makeErrorReport (CaptureError code, const juce::String& message = {});

    // The pixels go only with a whole 32 x 32 icon (4096 bytes); anything else is sent as no icon:
    // width 0, height 0 and no pixels.
    juce::ValueTree makeProcessIcon (const juce::String& processIdentifier, const juce::MemoryBlock& pixels);

    // What a processIcon carries. The pixels (tightly packed rows of width × 4 bytes, inside the
    // message) are there only when both sides lie in 1..maxProcessIconSide and the block holds them
    // all; otherwise width and height are 0: no icon.
    struct ProcessIconFields
    {
        juce::String identifier;
        int width = 0;
        int height = 0;
        const juce::uint8* pixels = nullptr;
    };

    inline constexpr int maxProcessIconSide = 256;
    ProcessIconFields readProcessIcon (const juce::ValueTree& message);

    // The format goes only while a tap exists.
    juce::ValueTree makeCaptureState (bool isTargetSelected, const juce::String& processIdentifier,
                                      int captureAuthorizationWire, std::optional<TapFormat> tapFormat);

    inline constexpr int processIconSide = 32;
    inline constexpr size_t processIconBytes = (size_t) processIconSide * processIconSide * 4;
}
