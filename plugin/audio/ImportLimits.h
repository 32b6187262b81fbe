#pragma once

#include <juce_core/juce_core.h>

// What the import accepts, whatever the format: the sample rates and channel counts it takes, the
// longest file, the memory a file may need, and the texts that say why a file falls outside.
// Every reason reads after "Import failed: <file>: ". Plain functions, callable from any thread.
struct ImportLimits
{
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    static constexpr int maxChannels = 64;

    // The largest length, in frames, that an audio buffer holds.
    static constexpr juce::int64 maxFrames = 2147483647;

    // No encoder we know packs more frames than this into one byte of file, even of silence (FLAC
    // at its largest blocks comes to about 900); a header that claims more is not backed by data.
    static constexpr juce::int64 maxFramesPerFileByte = 2048;

    // Empty when the rate or count is accepted, else the reason.
    static juce::String checkSampleRate (double rate);
    static juce::String checkChannels (juce::int64 channels);
    static juce::String checkLength (juce::int64 frames);

    // Empty when decoding frames of channels at fileRate and converting them to sessionRate fits
    // in the memory the import may use (half of the computer's), else the reason.
    static juce::String checkMemory (juce::int64 frames, int channels, double fileRate, double sessionRate);

    // "it changes from 2 channels at 48000 Hz to 1 channel at 44100 Hz".
    static juce::String formatChange (int channels, double rate, int newChannels, double newRate);

    // "the joined part after 0:05.0 was left out: <why>", for a notice.
    static juce::String joinedPartLeftOut (juce::int64 framesBefore, double rate, const juce::String& why);

    // "it decodes to 0:20 though its pages state 0:05.0; its headers may be damaged", for a
    // notice: a stream whose end states its length decoded to more than that.
    static juce::String decodesPastStatedLength (juce::int64 decoded, juce::int64 stated, double rate);

    // "the file is damaged: it decodes to more than twice the 0:05.0 its pages state; its headers
    // do not describe its audio", a refusal: a stream whose packets decode far past what its pages
    // state, as when its header's block sizes were changed.
    static juce::String decodesFarPastStatedLength (juce::int64 stated, double rate);

    // A duration as "m:ss" ("h:mm:ss" from an hour on, "m:ss.s" under ten seconds).
    static juce::String formatDuration (juce::int64 frames, double rate);
};
