#include "CaptureFrameWriter.h"

#include "CaptureIpcVocabulary.h"

namespace CaptureFrameWriter
{
juce::MemoryBlock encode (const juce::ValueTree& message)
{
    juce::MemoryOutputStream payload;
    message.writeToStream (payload);

    juce::MemoryOutputStream frame;
    frame.writeInt ((int) TavikCaptureIpc::captureIpcMagic);
    frame.writeInt ((int) payload.getDataSize());
    frame.write (payload.getData(), payload.getDataSize());
    return frame.getMemoryBlock();
}
}
