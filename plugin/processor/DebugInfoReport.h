#pragma once

#include "ReportSessionValues.h"

#include <juce_core/juce_core.h>

class PluginProcessor;

// The machine and build facts at the head of the diagnostics report. current() reads them from the
// running system (the kernel, /proc, the framework, the build); tests give fixed ones.
struct ReportMachineFacts
{
    juce::String built;              // the build's age, as the information bar tells it
    juce::String operatingSystem;
    juce::String hostDescription;    // "Unknown" for a host the framework does not recognise
    juce::String cpuVendor;
    juce::String architecture;
    juce::int64 ramMegabytes = 0;
    juce::String juceVersion;        // "v7.0.5"
    juce::String buildDate, buildTime;

    static ReportMachineFacts current();
};

// The diagnostics report: one plain text of the plug-in's whole state at one moment, for support.
// The user copies it with Shift on the information bar's settings button; nothing else shows, logs
// or stores it. Paths under the home folder appear as "~/...", and no secret (advertisement
// identifier, capture session token, shared-memory names) is part of it.
//
// Message thread. Reads the session, the status the engine and the jobs publish and the engine's
// own text once each, without a lock the audio thread can wait on; changes nothing except that it
// takes the newest published last-import record (it is that mailbox's only reader).
juce::String buildDebugInfoReport (PluginProcessor& processor);
juce::String buildDebugInfoReport (PluginProcessor& processor, const ReportMachineFacts& machine);
