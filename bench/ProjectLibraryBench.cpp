#include "BenchSupport.h"

#include "state/ProjectLibrary.h"

namespace
{
// A data root of `count` session folders, each with a project file of about 2 MB (a loaded
// session's size) behind its start tag.
struct ProjectRoot
{
    explicit ProjectRoot (int count)
    {
        const auto body = juce::String ("<InternalState version=\"1\">")
                        + juce::String::repeatedString ("<ChopPoint p=\"12.345678\" r=\"3\"/>\r\n", 60000)
                        + "</InternalState>";

        for (int i = 0; i < count; ++i)
        {
            const auto file = ProjectLibrary::getProjectFile (folder.getFile().getChildFile ("Session " + juce::String (10000 + i)));
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PLUGINSTATE version=\"1\" projectName=\"Project "
                                  + juce::String (i) + "\" projectSavedAt=\"2026-01-01T10:00:00.000Z\" projectTracks=\"Kick, Snare\">"
                                  + body + "</PLUGINSTATE>");
        }
    }

    ~ProjectRoot() { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
};

// Listing reads the start tags only, so it stays quick on the message thread however large the projects.
void BM_ListProjects (benchmark::State& state)
{
    const ProjectRoot root ((int) state.range (0));
    const ProjectLibrary library (root.folder.getFile(), "Session ");

    for (auto _ : state)
        benchmark::DoNotOptimize (library.listProjects());

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// Opening parses one whole project file through the XML bounds.
void BM_LoadProjectState (benchmark::State& state)
{
    const ProjectRoot root (1);
    const auto folder = root.folder.getFile().getChildFile ("Session 10000");

    for (auto _ : state)
    {
        juce::ValueTree tree;
        benchmark::DoNotOptimize (ProjectLibrary::loadProjectState (folder, tree));
    }
}
}

BENCHMARK (BM_ListProjects)->Arg (50)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadProjectState)->Unit (benchmark::kMillisecond);
