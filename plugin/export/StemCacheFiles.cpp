#include "StemCacheFiles.h"

#include <limits>

namespace StemCacheFiles
{
    juce::String computeFileMd5Hex (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        return juce::MD5 (file).toHexString().toLowerCase();
    }

    juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName)
    {
        const auto flac = folder.getChildFile (stemName + ".flac");
        return flac.existsAsFile() ? flac : folder.getChildFile (stemName + ".wav");
    }

    std::unique_ptr<juce::AudioFormatReader> openStemFileReader (const juce::File& file)
    {
        if (! file.existsAsFile())
            return nullptr;

        std::unique_ptr<juce::AudioFormat> format;

        if (file.hasFileExtension ("flac"))
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();

        auto stream = file.createInputStream();

        if (stream == nullptr)
            return nullptr;

        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), true));

        if (reader != nullptr)
            stream.release();

        return reader;
    }

    bool readStemFileIntoBuffer (const juce::File& file, const StemFileDescriptor& entry, juce::AudioBuffer<float>& buffer)
    {
        if (entry.numSamples < 1 || entry.numSamples > std::numeric_limits<int>::max())
            return false;

        const auto reader = openStemFileReader (file);

        if (reader == nullptr || reader->numChannels < 1)
            return false;

        const auto frames = (int) entry.numSamples;
        buffer.setSize ((int) reader->numChannels, frames);

        if (! reader->read (&buffer, 0, frames, 0, true, true))
            return false;

        // The cache wrote the stem multiplied by its peak scale.
        if (entry.peakScale > 0.0f && entry.peakScale != 1.0f)
            buffer.applyGain (1.0f / entry.peakScale);

        return true;
    }

    bool matchesEntry (const juce::File& file, const StemFileDescriptor& entry)
    {
        if (entry.numSamples < 1 || entry.md5.isEmpty())
            return false;

        const auto reader = openStemFileReader (file);
        return reader != nullptr && reader->lengthInSamples == entry.numSamples && computeFileMd5Hex (file) == entry.md5;
    }
}
