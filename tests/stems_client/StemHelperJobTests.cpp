// One separation through the stem helper backend against stand-in helpers: scripts that speak
// chosen lines, stay silent, exit early, write garbage or ignore their input closing. Every
// ending leaves no region and no process of the job behind.

#include "StemClientTestKit.h"

using namespace StemSeparation;
using namespace StemClientTestKit;

namespace
{
// The stand-in's lines up to each state of the conversation.
const juce::String greeted = "say hello 1\n";
// Each string extends the one before, so a body built on any of them replays the whole
// conversation up to that state, in order.
const juce::String turnTaken = greeted + "say queued\nsay ready\n";
// The shell's read blocks until a line arrives on its input. "mapped" is therefore not spoken
// before the job has written its first line, and "consumed" in the next string waits in the same
// way for the second.
const juce::String mapped = turnTaken + "read line\nsay mapped\n";
const juce::String running = mapped + "read line\nsay consumed\n";

// What one job leaves for the checks, copied out so that it can be examined after the backend
// itself is gone.
struct JobRun
{
    bool separated = false;
    juce::String error;
    std::vector<int> progress;
    StemSeparationResult result;
    // Stays -1 only until runWith fills it. A pid file that does not exist reads as an empty text
    // and so as 0, which expectNothingLeft also takes as no process.
    pid_t helper = -1;
    juce::String jobId;
};

class StemHelperJob : public ::testing::Test
{
protected:
    // Runs one job of a stereo 44.1 kHz source against a stand-in with the given body.
    JobRun run (const juce::String& body, StemHelperClock& clock, const StemHelperBackend::CancelCallback& cancelled = [] { return false; })
    {
        auto config = baseConfig();
        config.helperPath = folder.writeProgram ("helper", standInPreamble (folder.get()) + body).getFullPathName();
        // 4410 frames are a tenth of a second, and at 44.1 kHz the stems keep that length.
        return runWith (config, clock, rampSource (2, 4410), cancelled);
    }

    // The backend lives only inside this call, so callers check for leftovers after both the job
    // and the backend have ended. The error text has to be taken from it before it goes.
    JobRun runWith (const StemHelperConfig& config, StemHelperClock& clock, const juce::AudioBuffer<float>& source,
                    const StemHelperBackend::CancelCallback& cancelled, double rate = 44100.0)
    {
        StemHelperBackend backend (config, clock);
        JobRun job;
        job.separated = backend.separate (source, rate, job.result, [&] (int p) { job.progress.push_back (p); }, cancelled);
        job.error = backend.getLastError();
        job.helper = (pid_t) folder.get().getChildFile ("pid").loadFileAsString().getIntValue();
        job.jobId = folder.get().getChildFile ("job").loadFileAsString().trim();
        return job;
    }

    StemHelperConfig baseConfig() const
    {
        StemHelperConfig config;
        config.modelXmlPath = folder.get().getChildFile ("model.xml").getFullPathName();
        config.modelBinPath = folder.get().getChildFile ("model.bin").getFullPathName();
        return config;
    }

    static void expectNothingLeft (const JobRun& job, const juce::String& name)
    {
        EXPECT_TRUE (job.helper <= 0 || processGroupIsGone (job.helper)) << name << ": a process of the job is left";
        EXPECT_TRUE (noRegionOfJobExists (job.jobId)) << name << ": a region of the job is left";
    }

    TestFolder folder;
};
}

// Each body breaks the conversation off in one state, and the expected text joins what happened
// (exit, silence, an error line, a closed input) with the state it happened in. The bodies that
// sleep for 600 seconds outlast the limits, which are measured on the FastClock.
TEST_F (StemHelperJob, EveryEndingHasItsText)
{
    // An exit while starting, mapping or separating carries the exit code, but one while waiting
    // for the turn does not. The code is -1 when there is no exit status to tell: after a kill by
    // signal, or when the output closed while the program still runs. An error line decides the
    // text even if an exit follows. "gate  failed" is quoted for the shell because its double
    // spaces must come back unchanged. Garbage, with or without newlines, must not hide the exit
    // or the error line after it.
    const struct { const char* name; juce::String body; const char* error; } rows[] = {
        { "exit before hello",        "exit 3\n", "the helper exited while starting (exit code 3)" },
        { "killed before hello",      "kill -9 $$\n", "the helper exited while starting (exit code -1)" },
        { "silent before hello",      "sleep 600\n", "the helper went silent while starting" },
        { "argument complaint",       "say error 2 missing or unusable arguments\nexit 2\n",
                                      "the helper reported an error while starting: 2 missing or unusable arguments" },
        { "another protocol",         "say hello 2\nsleep 600\n", "the helper speaks protocol 2, the plugin speaks 1" },
        { "hello without a number",   "say hello\nsleep 600\n", "the helper speaks protocol , the plugin speaks 1" },
        { "exit waiting for the turn", greeted + "say queued\nexit 5\n", "the helper exited while waiting for its turn" },
        { "silent waiting for the turn", greeted + "say queued\nsleep 600\n", "the helper went silent while waiting for its turn" },
        { "error waiting for the turn", greeted + "say 'error 9  gate  failed'\nsleep 600\n",
                                      "the helper reported an error while waiting for its turn: 9  gate  failed" },
        { "input closed before map",  greeted + "exec 0<&-\nsay ready\nsleep 600\n",
                                      "the helper stopped reading before the audio was shared" },
        { "exit while mapping",       turnTaken + "read line\nexit 10\n",
                                      "the helper exited while mapping the shared audio (exit code 10)" },
        { "silent while mapping",     turnTaken + "read line\nsleep 600\n", "the helper went silent while mapping the shared audio" },
        { "error while mapping",      turnTaken + "read line\nsay error 10 could not map the shared memory regions\nexit 10\n",
                                      "the helper reported an error while mapping the shared audio: 10 could not map the shared memory regions" },
        { "input closed before run",  turnTaken + "read line\nexec 0<&-\nsay mapped\nsleep 600\n",
                                      "the helper stopped reading before the separation started" },
        { "exit during separation",   running + "say progress 1\nexit 9\n",
                                      "the helper exited during the separation (exit code 9)" },
        { "output closed, still running", running + "exec 1>&-\nsleep 600\n",
                                      "the helper exited during the separation (exit code -1)" },
        { "silent during separation", running + "say progress 4\nsleep 600\n", "the helper stopped reporting progress" },
        { "error during separation",  running + "say progress 4\nsay error 9 ov_infer_request_infer failed\nexit 9\n",
                                      "the helper reported an error during the separation: 9 ov_infer_request_infer failed" },
        { "garbage without newlines", running + "head -c 3000000 /dev/zero | tr '\\0' x\nexit 9\n",
                                      "the helper exited during the separation (exit code 9)" },
        { "megabytes of garbage lines", running + "head -c 3000000 /dev/urandom\nprintf '\\n'\nsay error 9 late\nsleep 600\n",
                                      "the helper reported an error during the separation: 9 late" },
        { "ignores its input closing", "trap '' HUP PIPE TERM INT\n" + running + "say error 9 stuck\nwhile :; do sleep 1; done\n",
                                      "the helper reported an error during the separation: 9 stuck" },
    };

    for (const auto& row : rows)
    {
        // A new clock for each row, so that no row starts with time already used up by an earlier
        // one.
        FastClock clock;
        const auto job = run (row.body, clock);

        EXPECT_FALSE (job.separated) << row.name;
        EXPECT_EQ (job.error, row.error) << row.name;
        // A failed job hands over no partial stems: the result has no channels.
        EXPECT_EQ (job.result.vocals.getNumChannels(), 0) << row.name;

        // 100 belongs to a finished separation, so a job that failed may have told 99 at most.
        for (const auto p : job.progress)
            EXPECT_LE (p, 99) << row.name;

        expectNothingLeft (job, row.name);
    }
}

TEST_F (StemHelperJob, QueuedLinesKeepTheTurnAliveBeyondOneLimit)
{
    // Ten "queued" lines a sixth of a limit apart: the turn takes longer than one limit, no line
    // waits one.
    auto config = baseConfig();
    // The script speaks ten times and sleeps 50 ms after each line, 500 ms in all. That is more
    // than this limit of 300 ms, while each single gap is far below it.
    config.turnLineTimeoutMs = 300;
    config.helperPath = folder.writeProgram ("helper", standInPreamble (folder.get()) + greeted
                                             + "for i in 1 2 3 4 5 6 7 8 9 10; do say queued; sleep 0.05; done\nsay ready\n"
                                               "read line\nsay error 10 could not map the shared memory regions\n").getFullPathName();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The system clock is needed here because the limit is compared with the real sleeps of the
    // script.
    const auto job = runWith (config, StemHelperClock::getSystemClock(), rampSource (2, 4410), [] { return false; });

    // Had the limit covered the whole wait instead of each line, the text would be the one for a
    // helper gone silent while waiting.
    EXPECT_EQ (job.error, "the helper reported an error while mapping the shared audio: 10 could not map the shared memory regions");
    // Shows that the job really outlasted one limit, without which the check above would prove
    // nothing.
    EXPECT_GT (juce::Time::getMillisecondCounterHiRes() - started, 300.0);
    expectNothingLeft (job, "queued");
}

// The job says once that it waits for another separation's turn (another window's, at the user's
// gate), and once that its turn came; a helper that is never queued says neither.
TEST_F (StemHelperJob, WaitingForTheTurnIsToldOnceEachWay)
{
    // Three "queued" lines give a single true and "ready" gives the false. Without a "queued"
    // line, "ready" alone gives no call at all.
    const struct { const char* name; juce::String turn; std::vector<bool> told; } rows[] = {
        { "queued three times", "say queued\nsay queued\nsay queued\nsay ready\n", { true, false } },
        { "never queued", "say ready\n", {} },
    };

    for (const auto& row : rows)
    {
        auto config = baseConfig();
        // The mapping error ends the job just after the turn, when both calls must already have
        // been made.
        config.helperPath = folder.writeProgram ("helper", standInPreamble (folder.get()) + greeted + row.turn
                                                 + "read line\nsay error 10 could not map the shared memory regions\n").getFullPathName();
        StemHelperBackend backend (config, StemHelperClock::getSystemClock());
        std::vector<bool> told;
        // Set before separate(), because the turn is waited for inside that call.
        backend.setTurnHandler ([&] (bool waiting) { told.push_back (waiting); });
        StemSeparationResult result;
        backend.separate (rampSource (2, 4410), 44100.0, result, [] (int) {}, [] { return false; });
        EXPECT_EQ (told, row.told) << row.name;
    }
}

TEST_F (StemHelperJob, AWaitForTheTurnEndsAtItsLimitAndSaysSo)
{
    // "queued" for ever, a line well within each line's limit: the whole wait ends at its own
    // limit, a minute here. The caller would stop the job at ten limits, long after.
    auto config = baseConfig();
    // 60000 ms must come out as "1 minute" in both texts below.
    config.turnWaitLimitMs = 60000;
    config.helperPath = folder.writeProgram ("helper", standInPreamble (folder.get()) + greeted
                                             + "while :; do say queued; sleep 0.1; done\n").getFullPathName();

    FastClock clock;
    StemHelperBackend backend (config, clock);
    StemSeparationResult result;
    // The callback is only a backstop at 600000 ms. If the job missed its own limit, it would end
    // as cancelled, with an empty error, and the next check would fail instead of the test running
    // for ever.
    EXPECT_FALSE (backend.separate (rampSource (2, 4410), 44100.0, result, [] (int) {},
                                    [&] { return clock.now.load() >= 10 * (juce::uint32) config.turnWaitLimitMs; }));

    EXPECT_EQ (backend.getLastError(), "the wait for the helper's turn passed its limit of 1 minute");
    // The wait must not be given up early either: at least the whole limit has passed on the job's
    // clock.
    EXPECT_GE (clock.now.load(), (juce::uint32) config.turnWaitLimitMs);
    // The same ending is told twice: getLastError() speaks of the helper's turn, the failure's
    // reason speaks to the producer of another separation on the computer.
    const auto failure = backend.getLastFailure();
    EXPECT_EQ (failure.kind, StemFailure::Kind::other);
    EXPECT_EQ (failure.reason, "stem separation waited 1 minute for another separation on this computer to finish, and gave up");

    // Filled by hand because this test drives the backend itself. The backend is still alive here,
    // so separate() alone must have ended the helper and removed the regions, without help from
    // the destructor.
    JobRun job;
    job.helper = (pid_t) folder.get().getChildFile ("pid").loadFileAsString().getIntValue();
    job.jobId = folder.get().getChildFile ("job").loadFileAsString().trim();
    expectNothingLeft (job, "queued for ever");
}

TEST_F (StemHelperJob, ProgressUpTo99ReachesTheCallerAnd100OnlyAtTheEnd)
{
    FastClock clock;
    const auto job = run (running + "say progress 1\nsay 'progress  7'\nsay progress 99\nsay progress 100\n"
                                    "say unknown words\nsay done\nsleep 600\n", clock);

    // An assertion, since the stems checked below have no meaning when the job failed.
    ASSERT_TRUE (job.separated) << job.error;
    // 'progress  7' has two spaces, so the word after "progress" is empty and counts as 0, not 7.
    // The helper's own "progress 100" is not passed on: the list holds one 100, which comes with
    // the end of the job. The unknown words are skipped without an error.
    EXPECT_EQ (job.progress, (std::vector<int> { 1, 0, 99, 100 }));
    EXPECT_EQ (job.result.other.getNumChannels(), 2);
    EXPECT_EQ (job.result.other.getNumSamples(), 4410);
    EXPECT_EQ (job.result.sampleRate, 44100.0);
    EXPECT_TRUE (job.error.isEmpty());
    expectNothingLeft (job, "lingering after done");
}

TEST_F (StemHelperJob, CancellationIsSeenWithinOnePoll)
{
    // The rows cover a helper that is silent, one that keeps sending lines, and one that ignores
    // the usual ending signals. Ignored signals are inherited by the sleep commands it starts, so
    // that group ends only by a signal the trap cannot hold off.
    const struct { const char* name; juce::String body; } rows[] = {
        { "before hello",          "sleep 600\n" },
        { "waiting for the turn",  greeted + "while :; do say queued; sleep 0.01; done\n" },
        { "while separating",      running + "say progress 4\nsleep 600\n" },
        { "ignoring its input",    "trap '' HUP PIPE TERM INT\n" + running + "while :; do sleep 1; done\n" },
    };

    // The caller asks to stop ten seconds into the job, within every limit; the job ends without
    // waiting longer than one poll more, and without waiting for the helper to exit.
    for (const auto& row : rows)
    {
        FastClock clock;
        constexpr juce::uint32 cancelAt = 10000;
        // The callback reads the job's own clock, so it turns true at a known moment of the job,
        // however fast the test really runs.
        const auto job = run (row.body, clock, [&] { return clock.now.load() >= cancelAt; });

        EXPECT_FALSE (job.separated) << row.name;
        // An empty error is what sets a cancelled job apart from a failed one, as both return
        // false.
        EXPECT_TRUE (job.error.isEmpty()) << row.name << ": " << job.error;
        // Rules out a job that ended by itself before it was asked to stop.
        EXPECT_GE (clock.now.load(), cancelAt) << row.name;
        // One poll is 25 ms on this clock. A request at 10000 must therefore have ended the job by
        // 10025.
        EXPECT_LE (clock.now.load() - cancelAt, 25u) << row.name;
        expectNothingLeft (job, row.name);
    }
}

TEST_F (StemHelperJob, CancelledBeforeTheStartStartsNothing)
{
    // The callback says stop from the very first question, so the job must ask it before it starts
    // a process.
    const auto job = run ("say hello 1\nsleep 600\n", StemHelperClock::getSystemClock(), [] { return true; });

    EXPECT_FALSE (job.separated);
    EXPECT_TRUE (job.error.isEmpty());
    EXPECT_FALSE (folder.get().getChildFile ("pid").exists());
}

TEST_F (StemHelperJob, SourceAndHelperChecksComeFirst)
{
    auto config = baseConfig();
    config.helperPath = folder.writeProgram ("helper", standInPreamble (folder.get()) + "sleep 600\n").getFullPathName();
    // Written without the executable bit, so it passes as an existing file and fails only when it
    // is started.
    const auto notExecutable = folder.get().getChildFile ("plain");
    notExecutable.replaceWithText ("#!/bin/sh\n");

    // Lengths count in stem frames at 44.1 kHz. 3 frames at 96000 Hz become 3 * 44100 / 96000 =
    // 1.38, which is one frame and too short. 2 frames at 44100 * 2 / 2^31 Hz become 2^31 frames,
    // one more than an int can hold. A rate that is not a number compares false with everything,
    // so a plain test for zero or less would let it through. An empty helper path leaves the text
    // ending after "at ".
    const struct { const char* name; int channels, frames; double rate; juce::String helper; juce::String error; } rows[] = {
        { "no channel",          0, 100, 44100.0, config.helperPath, "empty separation source" },
        { "one sample",          2, 1, 44100.0, config.helperPath, "empty separation source" },
        { "no rate",             2, 100, 0.0, config.helperPath, "empty separation source" },
        { "no number for a rate", 2, 100, std::nan (""), config.helperPath, "empty separation source" },
        { "one stem frame",      2, 3, 96000.0, config.helperPath, "separation source too short" },
        { "2^31 stem frames",    1, 2, 44100.0 * 2.0 / 2147483648.0, config.helperPath, "separation source too long" },
        { "no helper",           2, 100, 44100.0, folder.get().getChildFile ("none").getFullPathName(),
                                 "helper not found at " + folder.get().getChildFile ("none").getFullPathName() },
        { "no helper path",      2, 100, 44100.0, {}, "helper not found at " },
        { "a folder for a helper", 2, 100, 44100.0, folder.get().getFullPathName(), "helper not found at " + folder.get().getFullPathName() },
        { "not a program",       2, 100, 44100.0, notExecutable.getFullPathName(),
                                 "could not start " + notExecutable.getFullPathName() + " (Permission denied)" },
    };

    for (const auto& row : rows)
    {
        config.helperPath = row.helper;
        StemHelperBackend backend (config);
        StemSeparationResult result;
        juce::AudioBuffer<float> source (row.channels, row.frames);
        // A new buffer's samples are not initialised, so they are set to zero before use.
        source.clear();

        EXPECT_FALSE (backend.separate (source, row.rate, result, [] (int) {}, [] { return false; })) << row.name;
        EXPECT_EQ (backend.getLastError(), row.error) << row.name;
        EXPECT_FALSE (folder.get().getChildFile ("pid").exists()) << row.name;

        // The consuming form leaves its source empty on these endings too.
        juce::AudioBuffer<float> consumed (row.channels, row.frames);
        // std::move is only a cast and empties nothing by itself. The buffer read below is empty
        // because the call took it over, even though it refused the source.
        EXPECT_FALSE (backend.separateConsumingSource (std::move (consumed), row.rate, result, [] (int) {}, [] { return false; }));
        EXPECT_EQ (consumed.getNumChannels(), 0) << row.name;
        EXPECT_EQ (consumed.getNumSamples(), 0) << row.name;
    }
}

TEST_F (StemHelperJob, EachFailureIsToldInTheProducersWords)
{
    // What the helper says of each trouble (its own texts, as the real one writes them), and what
    // the producer is told. <ml> and <runtime> stand for the installation's folders.
    const auto modelLoad = [] (const juce::String& message) { return running + "say error 8 '" + message + "'\nexit 8\n"; };
    // The model and runtime troubles all arrive with the same number 8, so their kind has to be
    // told from the message itself. The number never appears in the reason. modelLoad puts the
    // message in single quotes for the shell, which keeps <ml>, brackets and semicolons as plain
    // text, so a message must not contain a single quote.
    const struct { const char* name; juce::String body; StemFailure::Kind kind; juce::String reason; } rows[] = {
        { "runtime not installed", modelLoad ("OpenVINO runtime library not found at <runtime>/libopenvino_c.so.2460"),
          StemFailure::Kind::runtimeMissing, "the inference runtime is not installed in <runtime>" },
        { "runtime does not load", modelLoad ("dlopen failed for <runtime>/libopenvino_c.so.2460: no core"),
          StemFailure::Kind::runtimeMissing,
          "the inference runtime in <runtime> does not load (dlopen failed for <runtime>/libopenvino_c.so.2460: no core)" },
        { "model gone", modelLoad ("Demucs model files missing at <ml>/model.xml"),
          StemFailure::Kind::modelMissing, "the Demucs model file model.xml is missing or empty in <ml>" },
        { "weights cut short", modelLoad ("ov_core_read_model failed for <ml>/model.xml: model.bin holds 10 bytes where model.xml needs 20: "
                                          "it is cut short or belongs to another model"),
          StemFailure::Kind::modelUnreadable,
          "the model in <ml> does not load: model.bin holds 10 bytes where model.xml needs 20: it is cut short or belongs to another model" },
        { "three sources", modelLoad ("model geometry mismatch: inputs [s spec 4x2048x44, w wave 2x44100] outputs [a, b] sources 3; "
                                      "it has 3 sources where 4 are needed"),
          StemFailure::Kind::modelWrongShape, "the model in <ml> is not one stem separation can use: it has 3 sources where 4 are needed" },
        { "ports of another model", modelLoad ("unexpected model port counts: 3 inputs, 2 outputs"),
          StemFailure::Kind::modelWrongShape,
          "the model in <ml> is not one stem separation can use (unexpected model port counts: 3 inputs, 2 outputs)" },
        { "sizes not fixed", modelLoad ("model input port 0 (spectral) has no fixed shape: the model must be exported with fixed input sizes"),
          StemFailure::Kind::modelShapeNotFixed,
          "the model in <ml> was exported without fixed input sizes: export it again with the sizes fixed" },
        { "compile refused", modelLoad ("ov_core_compile_model failed for CPU at f32: x / y"),
          StemFailure::Kind::modelUnreadable, "the model in <ml> does not load (ov_core_compile_model failed for CPU at f32: x / y)" },
        { "out of memory", running + "say progress 4\nsay error 12 out of memory\nexit 12\n",
          StemFailure::Kind::outOfMemory, "the computer ran out of memory while separating this track" },
        { "the helper dies", running + "say progress 20\nkill -9 $$\n",
          StemFailure::Kind::helperEnded,
          "the stem separation helper stopped before it finished: it exited during the separation" },
        { "a failed segment", running + "say progress 20\nsay error 9 ov_infer_request_infer failed\nexit 9\n",
          StemFailure::Kind::other, "the separation failed (ov_infer_request_infer failed)" },
        { "a gate that can never be ours", greeted + "say error 11 the runtime folder /run/user/1000 belongs to another user\nexit 11\n",
          StemFailure::Kind::other, "stem separation cannot take its turn on this computer: the runtime folder /run/user/1000 belongs to another user" },
    };

    // baseConfig() puts model.xml and model.bin directly into the test folder, which makes it the
    // folder the reasons name as the model's.
    const auto ml = folder.get().getFullPathName();

    for (const auto& row : rows)
    {
        FastClock clock;
        auto config = baseConfig();
        // The test writes no library there. The path matters for the texts only: the reasons name
        // its folder, not the file.
        config.openVinoRuntimePath = folder.get().getChildFile ("OpenVINO/libopenvino_c.so.2460").getFullPathName();
        const auto runtime = folder.get().getChildFile ("OpenVINO").getFullPathName();
        // The placeholders are filled in before the script is written, and the expected reason
        // gets the same replacements below, so both sides name the same folders.
        config.helperPath = folder.writeProgram ("helper", standInPreamble (folder.get())
                                                 + row.body.replace ("<ml>", ml).replace ("<runtime>", runtime)).getFullPathName();

        StemHelperBackend backend (config, clock);
        StemSeparationResult result;
        EXPECT_FALSE (backend.separate (rampSource (2, 4410), 44100.0, result, [] (int) {}, [] { return false; })) << row.name;

        const auto failure = backend.getLastFailure();
        EXPECT_EQ (failure.kind, row.kind) << row.name;
        EXPECT_EQ (failure.reason, row.reason.replace ("<ml>", ml).replace ("<runtime>", runtime)) << row.name;
        // The producer's wording must not lose the technical text, which stays available as the
        // detail.
        EXPECT_EQ (failure.detail, backend.getLastError()) << row.name;
    }

    // Nothing failed: nothing to tell.
    EXPECT_FALSE (StemHelperBackend (baseConfig()).getLastFailure().failed());
}
