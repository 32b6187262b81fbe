/*
 * Plays the plug-in's part in the shared memory of one job: makes the regions, lays a source into
 * the input and copies stems out. Region names are derived from the job id, which lets setMode and
 * nameExists open a region by name, apart from the mapping held here. A region has to be created
 * before it is written or read.
 */
#include "StemJobRegions.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using StemSeparation::StemHelperRegion;

juce::String StemJobRegions::makeJobId()
{
    // Keeps 24 of the UUID's 32 hex digits.
    return juce::Uuid().toString().substring (0, 24);
}

StemJobRegions::StemJobRegions (juce::String id)
    : jobId (std::move (id))
{
}

bool StemJobRegions::create (StemHelperRegion region, size_t bytes)
{
    return regions[(size_t) region].createAndMap (StemSeparation::makeStemRegionName (jobId, region), bytes, true);
}

bool StemJobRegions::createAll (int channels, juce::int64 frames, juce::int64 stemFrames)
{
    // Widened before multiplying, so large sources do not overflow int. Two channels of 44100
    // frames take 352800 bytes.
    auto made = create (StemHelperRegion::input, (size_t) channels * (size_t) frames * sizeof (float));

    for (auto region : { StemHelperRegion::vocals, StemHelperRegion::drums, StemHelperRegion::bass, StemHelperRegion::other })
        made = made && create (region, (size_t) stemFrames * 2 * sizeof (float));

    return made;
}

void StemJobRegions::writeSource (const juce::AudioBuffer<float>& source)
{
    auto* input = static_cast<float*> (regions[(size_t) StemHelperRegion::input].getAddress());

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        std::memcpy (input + (size_t) channel * (size_t) source.getNumSamples(), source.getReadPointer (channel),
                     (size_t) source.getNumSamples() * sizeof (float));
}

juce::AudioBuffer<float> StemJobRegions::readStem (StemHelperRegion region, int stemFrames) const
{
    juce::AudioBuffer<float> stem (2, stemFrames);
    // Right samples start stemFrames floats in, so stemFrames must match the count given at
    // creation.
    const auto* samples = static_cast<const float*> (regions[(size_t) region].getAddress());

    for (int channel = 0; channel < 2; ++channel)
        std::memcpy (stem.getWritePointer (channel), samples + (size_t) channel * (size_t) stemFrames,
                     (size_t) stemFrames * sizeof (float));

    return stem;
}

void StemJobRegions::unlinkNames()
{
    for (auto& region : regions)
        region.unlinkName();
}

bool StemJobRegions::setMode (StemHelperRegion region, mode_t mode)
{
    // Without O_CREAT a missing region fails here instead of being made.
    const auto fd = ::shm_open (StemSeparation::makeStemRegionName (jobId, region).c_str(), O_RDWR, 0);

    if (fd < 0)
        return false;

    const auto changed = ::fchmod (fd, mode) == 0;
    ::close (fd);
    return changed;
}

bool StemJobRegions::nameExists (StemHelperRegion region) const
{
    const auto fd = ::shm_open (StemSeparation::makeStemRegionName (jobId, region).c_str(), O_RDONLY, 0);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}

// Channel 1, frame 100 holds 0.5 + 0.0001 = 0.5001. No sample is zero, and channels stay apart
// below 250000 frames, where 0.25 is used up.
juce::AudioBuffer<float> makeNumberedSource (int channels, int frames)
{
    juce::AudioBuffer<float> source (channels, frames);

    for (int channel = 0; channel < channels; ++channel)
        for (int frame = 0; frame < frames; ++frame)
            source.setSample (channel, frame, (float) (channel + 1) * 0.25f + (float) frame * 1.0e-6f);

    return source;
}
