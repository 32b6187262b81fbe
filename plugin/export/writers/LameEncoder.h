#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Turns a WAV file into a 320 kbps constant-rate MP3 with the LAME command-line encoder, started
// through SpawnedProcess (an argument vector; nothing passes through a shell). The MP3 carries
// title and comment as its tags.
//
// Threads: blocks the calling thread for the whole encode; shouldCancel is asked on it about
// every 10 ms, and a cancel kills the encoder.
namespace LameEncoder
{
    struct Job
    {
        juce::File encoder;      // the LAME executable
        juce::File input;        // a WAV file
        juce::File output;       // overwritten by the encoder
        juce::String title;
        juce::String comment;    // may be empty
    };

    // True when the encoder exited with 0 and left a non-empty output. False when it could not
    // be started, was cancelled (and killed), ended by a signal, or exited otherwise.
    bool encode (const Job& job, const std::function<bool()>& shouldCancel);

    // The encoder's command line for job, one argument per entry.
    juce::StringArray commandLine (const Job& job);
}
