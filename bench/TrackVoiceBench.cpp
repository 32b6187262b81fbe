/*
 * Times single processBlock calls of a whole processor while its track voice plays, first with a
 * saved chop looping steadily, then for the block in which a chop starts. Both benchmarks get
 * their processor from one function that writes the audio and chops straight into track 0 and runs
 * a first block. Each then puts a trigger code into the engine's pending slot, which a following
 * processBlock takes up, so the order of trigger and blocks decides what is measured.
 */
#include "BenchSupport.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <cmath>

namespace
{
// A processor whose track 0 holds ten seconds of a two-tone signal: chops at every 12.5 percent of
// its first half, and one saved chop over its second half that loops (GATE keeps it playing).
std::unique_ptr<PluginProcessor> makeTrackVoiceProcessor (int blockSize, float tempoOffset, float pitch)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (benchRate, blockSize);
    auto& track = EngineParts (*processor->engine).voice().tracks[0];
    track.recordedBuffer.setSize (2, trackSamples);

    // The slow tone runs 37 samples (0.37 rad) ahead in the second channel, so the two channels
    // differ.
    for (int i = 0; i < trackSamples; ++i)
        for (int c = 0; c < 2; ++c)
            track.recordedBuffer.setSample (c, i, 0.2f * std::sin (0.01f * (float) (i + 37 * c)) + 0.1f * std::sin (0.13f * (float) i));

    track.recordedPosition = trackSamples;
    track.audioSampleRate = (float) benchRate;
    processor->playbackStopped = true;

    auto& record = processor->tracks[0];
    record.triggerMode.mode = 1;
    // The ratios below follow from this tempo: 120 / (120 + 120) = 0.5 and 120 / (120 - 60) = 2.
    record.originalTempo.originalTempo = 120.0f;
    record.tempo.bpmPlusMinus = tempoOffset;   // +120 BPM: ratio 0.5; -60 BPM: ratio 2
    record.pitch.pitchSemitone = pitch;

    // This is a copy; the edits reach the record only through the store below.
    auto points = record.chopPoints.get();
    points.analysisValid = true;

    // Points 0 to 7 lie at 0, 12.5 and so on up to 87.5 percent; the rest are parked at 100.
    for (int i = 0; i < Model::ChopPoints::capacity; ++i)
        points.points[(size_t) i] = { i < 8 ? 12.5 * i : 100.0, i < 8 ? i : 1000, 0.0, false, false };

    record.chopPoints.store (points);

    auto saved = record.savedChops.get();
    saved.count = 1;
    saved.chops[0].startPercent = 50.0;
    saved.chops[0].endPercent = 100.0;
    saved.chops[0].shouldLoop = true;
    record.savedChops.store (saved);

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (out, midi);
    return processor;
}

// args: block size, tempo offset (BPM against 120: -60 ratio 2, 0 ratio 1, +120 ratio 0.5), pitch.
void BM_TrackVoiceBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeTrackVoiceProcessor (blockSize, (float) state.range (1), (float) state.range (2));
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    EngineParts (engine).trigger().triggers.pending.code = TriggerCodes::savedChop (0, 0);

    // These blocks take the trigger and the chop's start, keeping both out of the timed loop.
    for (int b = 0; b < 4; ++b)
        processor->processBlock (out, midi);

    for (auto _ : state)
    {
        processor->processBlock (out, midi);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    // A voice that fell silent would give flattering times, so the run is reported as an error
    // instead.
    if (! EngineParts (engine).voice().trackVoice.voicePlaying.load())
        state.SkipWithError ("the track voice stopped");

    reportRealtimeFraction (state, blockSize, benchRate);
}

// The block in which a chop starts on a silent voice (pre-roll, stretcher warm-up, limiter
// warm-up and the first block), timed alone.
void BM_TrackVoiceColdStart (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeTrackVoiceProcessor (blockSize, 0.0f, 0.0f);
    auto& engine = *processor->engine;
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    int chop = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        processor->trackVoiceStatus.stopRequest = true;

        for (int b = 0; b < 3; ++b)
            processor->processBlock (out, midi);

        // Set only after the stopping blocks, which would otherwise take the trigger untimed.
        // Successive starts cycle through the points at 0, 12.5, 25 and 37.5 percent.
        EngineParts (engine).trigger().triggers.pending.code = TriggerCodes::chop (0, chop++ % 4);
        state.ResumeTiming();
        processor->processBlock (out, midi);
    }

    reportRealtimeFraction (state, blockSize, benchRate);
}
}

BENCHMARK (BM_TrackVoiceBlock)
    ->Args ({ 512, 0, 0 })
    ->Args ({ 512, 120, 0 })
    ->Args ({ 512, -60, 0 })
    ->Args ({ 512, 0, 12 })
    ->Args ({ 512, 0, -12 })
    ->Args ({ 64, 0, 0 })
    ->ArgNames ({ "block", "tempo", "pitch" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_TrackVoiceColdStart)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMicrosecond);
