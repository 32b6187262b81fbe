#pragma once

#include "shared/TavikSharedMemory.h"
#include "shared/stems/StemHelperRegion.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <sys/types.h>

// The plug-in's side of one job's five regions, for tests: created under the job's names, filled
// with a source, read back as stems. Names still held are removed when the object goes.
class StemJobRegions
{
public:
    // A fresh 24-character job id, so that tests running at once never share a region name.
    static juce::String makeJobId();

    explicit StemJobRegions (juce::String jobId);

    // Creates one region of bytes bytes; false when it cannot be made.
    bool create (StemSeparation::StemHelperRegion region, size_t bytes);

    // Creates all five for a source of channels x frames and stems of stemFrames.
    bool createAll (int channels, juce::int64 frames, juce::int64 stemFrames);

    // Writes the source planar into the input region (channel after channel).
    void writeSource (const juce::AudioBuffer<float>& source);

    // One stem as the helper left it: stemFrames left samples, then stemFrames right samples.
    juce::AudioBuffer<float> readStem (StemSeparation::StemHelperRegion region, int stemFrames) const;

    // Removes every name this object still holds (the plug-in does so after "mapped").
    void unlinkNames();

    // Gives an existing region other permissions (another program could have opened it up).
    bool setMode (StemSeparation::StemHelperRegion region, mode_t mode);

    // True while a region of that name exists in the system.
    bool nameExists (StemSeparation::StemHelperRegion region) const;

    const juce::String& getJobId() const noexcept   { return jobId; }

private:
    juce::String jobId;
    std::array<TavikCaptureIpc::TavikSharedMemory, StemSeparation::numStemHelperRegions> regions;
};

// A source whose every sample tells its channel and frame apart.
juce::AudioBuffer<float> makeNumberedSource (int channels, int frames);
