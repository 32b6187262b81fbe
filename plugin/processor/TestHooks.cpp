#include "TestHooks.h"

#include "core/SessionModel.h"

void applyTestHooks ([[maybe_unused]] SessionModel& session)
{
#if TAVIK_TEST_HOOKS
    const auto bpm = juce::SystemStats::getEnvironmentVariable ("TAVIK_TEST_METRONOME_BPM", {}).getFloatValue();

    if (bpm <= 0.0f)
        return;

    storeDrumMachine (session.drumMachine, true, [] (Model::DrumMachine& machine) { machine.activeIndex = 0; });
    session.clickTrack.bpm = bpm;
    session.clickTrack.enabled = true;
#endif
}
