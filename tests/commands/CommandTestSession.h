#pragma once

#include "commands/EditingCommands.h"
#include "commands/SavedChopNames.h"
#include "core/UndoableStateCommand.h"
#include "engine/jobs/TrackRangePeaks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// A session model that counts what the host is told, the plug-in's services as a stand-in, the
// engine's requests, and the editing commands over them with an undo history and a hint slot of
// their own.
class CommandTestSession : public ::testing::Test
{
protected:
    struct CountingSession : SessionModel
    {
        void notifyHostStateChanged() override { ++hostNotices; }
        int hostNotices = 0;
    };

    struct StubHost : CommandHost
    {
        bool isStandaloneApplication() const override { return standalone; }
        std::vector<WaveformPeak> computeTrackRangePeaks (int, int numPeaks, float startPercent, float endPercent) override
        {
            return computeRangePeaks (audio, numPeaks, startPercent, endPercent);
        }

        // The engine's jobs as an idle engine answers them: accepted (onAccepted runs) unless refused.
        bool duplicateTrackAudio (int, int, std::function<void()> onAccepted, std::function<void()>) override { return accept (onAccepted); }
        bool deleteTrackAudio (int, std::function<void()> onAccepted) override { return accept (onAccepted); }
        bool queueImport (const juce::String& path, int track) override { imports.emplace_back (path, track); return ! refuseJobs; }

        bool accept (const std::function<void()>& onAccepted)
        {
            if (refuseJobs)
                return false;

            onAccepted();
            return true;
        }

        bool standalone = false;
        bool refuseJobs = false;
        std::vector<std::pair<juce::String, int>> imports;
        juce::AudioBuffer<float> audio;
    };

    struct SavedRange
    {
        double start;
        double end;
        const char* name;
        int id;
    };

    // The shown track's layout as an analysis leaves it: points at the positions, ranked in order,
    // the unused slots ranked past every chop count.
    void analyse (std::initializer_list<double> positions, int track = 0)
    {
        Model::ChopPoints layout;
        layout.analysisValid = true;
        int priority = 1;

        for (auto& point : layout.points)
            point = { 100.0, 1000, 100.0, false, false };

        for (auto position : positions)
        {
            auto& point = layout.points[(size_t) priority - 1];
            point = { position, priority, position, false, false };
            ++priority;
        }

        sortChopPointsByPosition (layout.points);
        session.getTrack (track).chopPoints.store (layout);
    }

    void setPool (std::initializer_list<SavedRange> ranges, int track = 0)
    {
        Model::SavedChops pool;

        for (const auto& range : ranges)
        {
            auto& chop = pool.chops[(size_t) pool.count++];
            chop.startPercent = range.start;
            chop.endPercent = range.end;
            chop.id = range.id;
            chop.setName (range.name);
        }

        session.getTrack (track).savedChops.store (pool);
    }

    const Model::SavedChops& pool (int track = 0) const { return session.getTrack (track).savedChops.get(); }

    juce::String names (int track = 0) const
    {
        juce::StringArray result;

        for (int i = 0; i < pool (track).count; ++i)
            result.add (savedChopName (pool (track).chops[(size_t) i]));

        return result.joinIntoString (",");
    }

    // The requests of one kind the commands posted since the last look (which takes every kind),
    // as the engine's block entry would serve them.
    std::vector<EngineRequest> takePosted (EngineRequest::Kind kind)
    {
        std::vector<EngineRequest> taken;
        requests.serve ([&] (const EngineRequest& r) { if (r.kind == kind) taken.push_back (r); });
        return taken;
    }

    // Nothing recorded: no undo step, the revision and the host as they were.
    void expectNothingRecorded (int revisionBefore, int noticesBefore, const char* name)
    {
        EXPECT_FALSE (undoManager.canUndo()) << name;
        EXPECT_EQ (session.modelRevision.load(), revisionBefore) << name;
        EXPECT_EQ (session.hostNotices, noticesBefore) << name;
    }

    std::unique_ptr<CountingSession> sessionOwner = std::make_unique<CountingSession>();
    CountingSession& session = *sessionOwner;
    std::unique_ptr<SessionStatus> status = std::make_unique<SessionStatus>();
    juce::UndoManager undoManager { 30000, 30 };
    HintText hint;
    StubHost host;
    EngineRequests requests;
    EditingCommands commands { session, *status, undoManager, hint, host, requests };
};
