#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What crosses the capture connection between the capture helper and the plug-in: the protocol
// version, the message types, their properties, the error codes and the capture permission's wire
// values. Both programs compile this header; the texts of the identifiers are the wire names.
namespace TavikCaptureIpc
{
    inline constexpr int captureIpcProtocolVersion = 3;

    // The magic number that opens every frame on the connection.
    inline constexpr juce::uint32 captureIpcMagic = 0xf2b49e2cu;

    namespace MessageType
    {
        inline const juce::Identifier hello { "hello" };
        inline const juce::Identifier helloOk { "helloOk" };
        inline const juce::Identifier sharedMemoryReady { "sharedMemoryReady" };
        inline const juce::Identifier sharedMemoryMapped { "sharedMemoryMapped" };
        inline const juce::Identifier listProcesses { "listProcesses" };
        inline const juce::Identifier processList { "processList" };
        inline const juce::Identifier requestProcessIcon { "requestProcessIcon" };
        inline const juce::Identifier processIcon { "processIcon" };
        inline const juce::Identifier selectProcess { "selectProcess" };
        inline const juce::Identifier deselectProcess { "deselectProcess" };
        inline const juce::Identifier captureState { "captureState" };
        inline const juce::Identifier errorReport { "errorReport" };
        inline const juce::Identifier shutdownSession { "shutdownSession" };
    }

    namespace MessageProperty
    {
        inline const juce::Identifier protocolVersion { "protocolVersion" };
        inline const juce::Identifier authToken { "authToken" };
        inline const juce::Identifier hostProcessId { "hostProcessId" };
        inline const juce::Identifier sessionId { "sessionId" };
        inline const juce::Identifier captureAuthorization { "captureAuthorization" };
        inline const juce::Identifier sharedMemoryRole { "sharedMemoryRole" };
        inline const juce::Identifier sharedMemoryName { "sharedMemoryName" };
        inline const juce::Identifier sharedMemoryBytes { "sharedMemoryBytes" };
        inline const juce::Identifier processIdentifier { "processIdentifier" };
        inline const juce::Identifier processDisplayName { "processDisplayName" };
        inline const juce::Identifier processPid { "processPid" };
        inline const juce::Identifier processIsProducingAudio { "processIsProducingAudio" };
        inline const juce::Identifier processIconWidth { "processIconWidth" };
        inline const juce::Identifier processIconHeight { "processIconHeight" };
        inline const juce::Identifier processIconPixels { "processIconPixels" };
        inline const juce::Identifier isTargetSelected { "isTargetSelected" };
        inline const juce::Identifier targetSampleRate { "targetSampleRate" };
        inline const juce::Identifier targetChannelCount { "targetChannelCount" };
        inline const juce::Identifier errorCode { "errorCode" };
        inline const juce::Identifier errorMessage { "errorMessage" };
    }

    // The one child node type: an application inside a processList.
    inline const juce::Identifier processNodeType { "process" };

    // Every message type, property name and node type above: the only names a reader of the
    // connection turns into identifiers.
    const std::vector<juce::Identifier>& captureIpcNames();

    // Codes of errorReport (the helper sends 4, 5, 12 to 15), and the outcomes of a recorded take,
    // which stay inside the plug-in.
    enum CaptureError : int
    {
        none = 0,
        protocolMismatch = 4,
        sharedMemoryFailed = 5,
        takeWriteFailed = 8,
        takeFormatChanged = 9,
        captureDenied = 12,
        tapStartFailed = 13,
        targetNotFound = 14,
        noCaptureSources = 15,
        takeEmpty = 16
    };

    // The only shared-memory role: the PCM ring.
    inline constexpr int sharedMemoryRolePcmRing = 0;

    // The helper's capture permission (0 Not Applicable .. 4 Denied) as it goes on the wire: one
    // more than the permission; anything outside 0..4 goes as 2 (Unavailable).
    int captureAuthorizationWireValue (int permission) noexcept;
}
