// libFuzzer target: one input is one file given to the import's opener (content identification,
// header checks and every decoder), then decoded to its end in the import's chunks. The import's
// own limits apply: a file beyond them stops decoding where the import would refuse it.
//
// What each input costs besides that is kept small: the input goes to one memory file made once
// (no file created, truncated and closed on disk per input), which the opener reaches by its path
// as it reaches a user's file, and the chunk it decodes into is allocated once.

#include "audio/AudioFileOpener.h"
#include "audio/ImportLimits.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int chunkFrames = 4096;

// Past this many frames an input decodes on without telling anything new.
constexpr juce::int64 mostFrames = 10 * 48000;

// The memory file holding the current input. Each process makes its own: libFuzzer's fork mode
// runs several side by side.
int inputDescriptor()
{
    static const int descriptor = []
    {
        const auto made = memfd_create ("tavik-import-input", MFD_CLOEXEC);

        if (made < 0)
            std::abort();

        return made;
    }();

    return descriptor;
}

// The memory file's path: the opener opens it anew, as it opens any file it is given.
const juce::File& inputFile()
{
    static const juce::File file ("/proc/self/fd/" + juce::String (inputDescriptor()));
    return file;
}

bool holdInput (const juce::uint8* data, size_t size)
{
    const auto descriptor = inputDescriptor();

    if (ftruncate (descriptor, (off_t) size) != 0)
        return false;

    for (size_t done = 0; done < size;)
    {
        const auto written = pwrite (descriptor, data + done, size - done, (off_t) done);

        if (written <= 0)
            return false;

        done += (size_t) written;
    }

    return true;
}

// One chunk for every channel count the import accepts.
float* const* chunk()
{
    static std::vector<std::vector<float>> channels ((size_t) ImportLimits::maxChannels, std::vector<float> (chunkFrames));
    static const auto pointers = []
    {
        std::vector<float*> all;

        for (auto& channel : channels)
            all.push_back (channel.data());

        return all;
    }();

    return pointers.data();
}
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (! holdInput (data, size))
        std::abort();   // the memory file is the target's own: failing to fill it is no finding about the input

    auto decoder = openAudioFile (inputFile(), {}).decoder;

    if (decoder == nullptr || ImportLimits::checkChannels (decoder->getFormat().channels).isNotEmpty())
        return 0;

    for (juce::int64 frames = 0; frames < mostFrames;)
    {
        const auto got = decoder->decode (chunk(), chunkFrames);

        if (got <= 0)
            break;

        frames += got;
    }

    return 0;
}
