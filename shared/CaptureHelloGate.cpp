/*
 * Passes a hello only as the first message, then refuses everything until accept has been called,
 * after which everything passes.
 */
#include "CaptureHelloGate.h"

#include "CaptureIpcVocabulary.h"

CaptureHelloGate::Verdict CaptureHelloGate::admit (const juce::ValueTree& message) noexcept
{
    if (stage == Stage::accepted)
        return Verdict::handOver;

    if (stage == Stage::awaitingHello && message.hasType (TavikCaptureIpc::MessageType::hello))
    {
        stage = Stage::helloWithSession;
        return Verdict::handOver;
    }

    return Verdict::close;
}
