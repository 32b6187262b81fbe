/*
 * Supplies the connection's list of known names and the wire form of the capture permission.
 */
#include "CaptureIpcVocabulary.h"

namespace TavikCaptureIpc
{
int captureAuthorizationWireValue (int permission) noexcept
{
    // Permission 0 goes as 1 and 4 as 5, while -1 or 7 goes as 2, the same value as permission 1.
    return permission >= 0 && permission <= 4 ? permission + 1 : 2;
}

const std::vector<juce::Identifier>& captureIpcNames()
{
    namespace Type = MessageType;
    namespace Property = MessageProperty;

    // Built once, on the first call. A new message type or property must be added here too, or
    // BoundedTreeReader will leave it out of the trees it returns.
    static const std::vector<juce::Identifier> names {
        Type::hello, Type::helloOk, Type::sharedMemoryReady, Type::sharedMemoryMapped, Type::listProcesses,
        Type::processList, Type::requestProcessIcon, Type::processIcon, Type::selectProcess,
        Type::deselectProcess, Type::captureState, Type::errorReport, Type::shutdownSession,
        Property::protocolVersion, Property::authToken, Property::hostProcessId, Property::sessionId,
        Property::captureAuthorization, Property::sharedMemoryRole, Property::sharedMemoryName,
        Property::sharedMemoryBytes, Property::processIdentifier, Property::processDisplayName,
        Property::processPid, Property::processIsProducingAudio, Property::processIconWidth,
        Property::processIconHeight, Property::processIconPixels, Property::isTargetSelected,
        Property::targetSampleRate, Property::targetChannelCount, Property::errorCode, Property::errorMessage,
        processNodeType
    };

    return names;
}
}
