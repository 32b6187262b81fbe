#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <type_traits>

// The file last imported, as the import's completion publishes it from the audio thread for the
// diagnostics report. The texts are kept in fixed buffers rather than as shared strings, so that
// publishing on the audio thread neither allocates nor frees; names and paths longer than the
// buffers are cut at a character boundary.
struct LastImportedFile
{
    static constexpr size_t nameCapacity = 256;    // a file name's limit on the platforms we run on
    static constexpr size_t pathCapacity = 4096;   // likewise for a full path

    std::array<char, nameCapacity> importedFileName {};
    std::array<char, pathCapacity> importedFilePath {};

    // Any thread; no allocation.
    void set (const juce::String& fileName, const juce::String& filePath) noexcept
    {
        fileName.copyToUTF8 (importedFileName.data(), importedFileName.size());
        filePath.copyToUTF8 (importedFilePath.data(), importedFilePath.size());
    }

    juce::String getFileName() const { return juce::String::fromUTF8 (importedFileName.data()); }
    juce::String getFilePath() const { return juce::String::fromUTF8 (importedFilePath.data()); }
};

static_assert (std::is_trivially_copyable_v<LastImportedFile>);
