// libFuzzer target: one input is one file given to the import's opener (content identification,
// header checks and every decoder), then decoded to its end in the import's chunks. The import's
// own limits apply: a file beyond them stops decoding where the import would refuse it.

#include "audio/AudioFileOpener.h"
#include "audio/ImportLimits.h"
#include "platform/linux/PrivateFiles.h"

#include <cstdio>
#include <vector>

namespace
{
// A private folder for the one file each input is written to.
const juce::File& inputFile()
{
    // Private to this process: libFuzzer's fork mode runs several side by side.
    static const PrivateTemporaryFolder folder ("tavik-reader-fuzz_");
    static const auto file = folder.getFolder().getChildFile ("input");
    return file;
}

// Past this many frames an input decodes on without telling anything new.
constexpr juce::int64 mostFrames = 10 * 48000;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (auto* out = std::fopen (inputFile().getFullPathName().toRawUTF8(), "wb"))
    {
        std::fwrite (data, 1, size, out);
        std::fclose (out);
    }

    auto decoder = openAudioFile (inputFile(), {}).decoder;

    if (decoder == nullptr || ImportLimits::checkChannels (decoder->getFormat().channels).isNotEmpty())
        return 0;

    const auto channels = decoder->getFormat().channels;
    std::vector<std::vector<float>> chunk ((size_t) channels, std::vector<float> (4096));
    std::vector<float*> pointers;

    for (auto& channel : chunk)
        pointers.push_back (channel.data());

    for (juce::int64 frames = 0; frames < mostFrames;)
    {
        const auto got = decoder->decode (pointers.data(), 4096);

        if (got <= 0)
            break;

        frames += got;
    }

    return 0;
}
