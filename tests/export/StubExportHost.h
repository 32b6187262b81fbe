/*
 * Takes the place of a real export host and exports nothing. A test fills in facts, runs the code
 * that asks for them, then reads calls, where the three starters append one entry each in the
 * order they were called.
 */
#pragma once

#include "commands/ExportHost.h"

#include <vector>

// The engine's export side as a stand-in: facts the test sets, and every starter call recorded.
struct StubExportHost : ExportHost
{
    // The starters fill this by position, so a change in the order of the fields has to be
    // repeated in all three. What a starter isn't given stays empty.
    struct Call
    {
        juce::String starter;           // "chops", "full" or "file"
        juce::String destination, baseName, format, comment;
        int mode = 0, track = 0;
        ExportOptions options;
        ChopExport::ChopExportJobs jobs;
    };

    ExportFacts getExportFacts() override { return facts; }

    void startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                          const juce::File& destination, const ExportOptions& options) override
    {
        // This starter receives no track, so -1 is recorded.
        calls.push_back ({ "chops", destination.getFullPathName(), {}, format, {}, (int) mode, -1, options, std::move (jobs) });
    }

    void handleFullExport (int mode, const juce::String& destination, const juce::String& baseName, const juce::StringArray&,
                           const juce::String& format, const juce::String& comment, const ExportOptions& options, int track) override
    {
        calls.push_back ({ "full", destination, baseName, format, comment, mode, track, options, {} });
    }

    void handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                 const ExportOptions& options, int track) override
    {
        // The path lands in destination, and mode 0 is only a filler.
        calls.push_back ({ "file", path, {}, format, comment, 0, track, options, {} });
    }

    ExportFacts facts;
    std::vector<Call> calls;
};
