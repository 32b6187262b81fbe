// Import benchmarks: our parallel resampler beside libsamplerate and the SoX resampler, and the
// onset analysis.
//
// Resample/<engine>/<in>to<out> converts 10 s of stereo noise. Counters:
// - xRealtime: seconds of audio converted per second of wall-clock time (our resampler runs one
//   thread per channel; the reference libraries convert both channels on one thread).
// - rippleDb: passband ripple of 44.1 -> 48 kHz, max - min gain in dB over 40 tones from 50 Hz to
//   16 kHz (each tone's gain fitted by least squares). Lower is better.
// - gain20kDb: gain of a 20 kHz tone in the same conversion (the top of the audible band; a
//   converter with a narrow passband loses it).
// - aliasDb: aliasing of 48 -> 44.1 kHz on a linear sweep from 0 to 24 kHz over 8 s: energy that
//   lies away from the sweep's instantaneous frequency (all energy once the sweep is above
//   22.05 kHz) against the energy on it, from Blackman-Harris STFT frames of 4096 samples. Lower is
//   better; about -90 dB is the measurement's floor.
// OnsetAnalysis/<seconds> analyses a drum-like mono signal at 44.1 kHz; xRealtime as above.
// ImportToPlayable/<format>/<fast|hd> imports a 5-minute stereo file at 44.1 kHz (pink noise under
// a tone, made with sox and lame when the benchmark first runs) into a 48 kHz session through the
// engine, from the request to the installed, playable audio; xRealtime is the file's length over
// that time. A format whose encoder is missing is skipped. rssMiB is the process's resident memory
// with the imported track installed, peakRssMiB the most it held up to then (the benchmark's own
// earlier runs included). cpuMs is the CPU time all the process's threads spent on one import,
// which a loaded machine disturbs far less than the wall clock. firstMs is the first import's time
// alone: in a fresh process (one benchmark per run) every page it writes is new to the process.
//
// Decode/<format>/<framework|import> decodes the same 5-minute file to floats, side by side: through
// the framework's own reader of the format (how the import read FLAC, Ogg Vorbis and MP3 before it
// decoded through the codec libraries; WAV through the reader it still uses) and through the
// import's decoder, opened by the file's content. xRealtime is the file's length over the time.
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter='Resample|Onset|ImportToPlayable|Decode'

#include "BenchSupport.h"

#include "audio/AudioFileOpener.h"
#include "audio/ParallelResampler.h"
#include "audio/TavikChopAnalysis.h"
#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#if TAVIK_HAVE_LIBSAMPLERATE
 #include <samplerate.h>
#endif

#if TAVIK_HAVE_SOXR
 #include <soxr.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace juce
{
    // The framework's own Linux message pump (the plug-in wrappers use it the same way).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Converts a planar buffer; returns an empty buffer on failure.
using Converter = std::function<juce::AudioBuffer<float> (const juce::AudioBuffer<float>&, double, double)>;

struct Engine
{
    std::string name;
    Converter convert;
};

juce::AudioBuffer<float> convertWithTavik (const juce::AudioBuffer<float>& in, double inRate, double outRate, ParallelResampler::Quality quality)
{
    juce::AudioBuffer<float> out;

    if (! ParallelResampler::resample (in, out, inRate, outRate, quality, {}, {}))
        return {};

    return out;
}

#if TAVIK_HAVE_LIBSAMPLERATE || TAVIK_HAVE_SOXR
std::vector<float> interleave (const juce::AudioBuffer<float>& in)
{
    const auto channels = in.getNumChannels();
    std::vector<float> data ((size_t) (in.getNumSamples() * channels));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            data[(size_t) (i * channels + c)] = in.getSample (c, i);

    return data;
}

juce::AudioBuffer<float> deinterleave (const std::vector<float>& data, int channels, int frames)
{
    juce::AudioBuffer<float> out (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            out.setSample (c, i, data[(size_t) (i * channels + c)]);

    return out;
}
#endif

#if TAVIK_HAVE_LIBSAMPLERATE
juce::AudioBuffer<float> convertWithLibsamplerate (const juce::AudioBuffer<float>& in, double inRate, double outRate, int type)
{
    const auto channels = in.getNumChannels();
    const auto input = interleave (in);
    const auto ratio = outRate / inRate;
    const auto capacity = (long) std::ceil (in.getNumSamples() * ratio) + 16;
    std::vector<float> output ((size_t) (capacity * channels));

    SRC_DATA data {};
    data.data_in = input.data();
    data.input_frames = in.getNumSamples();
    data.data_out = output.data();
    data.output_frames = capacity;
    data.src_ratio = ratio;

    if (src_simple (&data, type, channels) != 0)
        return {};

    return deinterleave (output, channels, (int) data.output_frames_gen);
}
#endif

#if TAVIK_HAVE_SOXR
juce::AudioBuffer<float> convertWithSoxr (const juce::AudioBuffer<float>& in, double inRate, double outRate, unsigned long recipe)
{
    const auto channels = in.getNumChannels();
    const auto input = interleave (in);
    const auto capacity = (size_t) std::ceil (in.getNumSamples() * outRate / inRate) + 16;
    std::vector<float> output (capacity * (size_t) channels);

    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (recipe, 0);
    size_t done = 0;

    if (soxr_oneshot (inRate, outRate, (unsigned) channels, input.data(), (size_t) in.getNumSamples(), nullptr,
                      output.data(), capacity, &done, &io, &quality, nullptr) != nullptr)
        return {};

    return deinterleave (output, channels, (int) done);
}
#endif

const std::vector<Engine>& engines()
{
    static const std::vector<Engine> list = []
    {
        std::vector<Engine> e;
        e.push_back ({ "TavikFast", [] (const auto& in, double a, double b) { return convertWithTavik (in, a, b, ParallelResampler::Quality::fast); } });
        e.push_back ({ "TavikHd", [] (const auto& in, double a, double b) { return convertWithTavik (in, a, b, ParallelResampler::Quality::hd); } });
       #if TAVIK_HAVE_LIBSAMPLERATE
        e.push_back ({ "SrcSincFastest", [] (const auto& in, double a, double b) { return convertWithLibsamplerate (in, a, b, SRC_SINC_FASTEST); } });
        e.push_back ({ "SrcSincBest", [] (const auto& in, double a, double b) { return convertWithLibsamplerate (in, a, b, SRC_SINC_BEST_QUALITY); } });
       #endif
       #if TAVIK_HAVE_SOXR
        e.push_back ({ "SoxrHQ", [] (const auto& in, double a, double b) { return convertWithSoxr (in, a, b, SOXR_HQ); } });
        e.push_back ({ "SoxrVHQ", [] (const auto& in, double a, double b) { return convertWithSoxr (in, a, b, SOXR_VHQ); } });
       #endif
        return e;
    }();

    return list;
}

// Gain in dB of a tone of the given frequency, fitted by least squares away from both ends.
double toneGainDb (const float* y, int count, double frequency, double rate, double amplitude)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const int margin = 4096;

    for (int j = margin; j < count - margin; ++j)
    {
        const auto phase = twoPi * frequency * j / rate;
        const auto s = std::sin (phase), c = std::cos (phase);
        ss += s * s; sc += s * c; cc += c * c; ys += y[j] * s; yc += y[j] * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10 (std::sqrt (a * a + b * b) / amplitude);
}

// Gain in dB of one tone through 44.1 -> 48 kHz.
double measureGainDb (const Converter& convert, double frequency)
{
    constexpr double inRate = 44100.0, outRate = 48000.0, amplitude = 0.5;
    juce::AudioBuffer<float> in (1, 32768);

    for (int i = 0; i < in.getNumSamples(); ++i)
        in.setSample (0, i, (float) (amplitude * std::sin (twoPi * frequency * i / inRate)));

    const auto out = convert (in, inRate, outRate);

    if (out.getNumSamples() < 16384)
        return std::nan ("");

    return toneGainDb (out.getReadPointer (0), out.getNumSamples(), frequency, outRate, amplitude);
}

double measureRippleDb (const Converter& convert)
{
    double lowest = 1.0e9, highest = -1.0e9;

    for (int k = 0; k < 40; ++k)
    {
        const auto gain = measureGainDb (convert, 50.0 * std::pow (16000.0 / 50.0, k / 39.0));
        lowest = std::min (lowest, gain);
        highest = std::max (highest, gain);
    }

    return highest - lowest;
}

double measureAliasDb (const Converter& convert)
{
    constexpr double inRate = 48000.0, outRate = 44100.0, seconds = 8.0;
    constexpr double sweepRate = (inRate / 2.0) / seconds;   // Hz per second
    const auto inLength = (int) (inRate * seconds);

    juce::AudioBuffer<float> in (1, inLength);

    for (int i = 0; i < inLength; ++i)
    {
        const auto t = i / inRate;
        in.setSample (0, i, (float) (0.5 * std::sin (twoPi * 0.5 * sweepRate * t * t)));
    }

    const auto out = convert (in, inRate, outRate);

    if (out.getNumSamples() == 0)
        return std::nan ("");

    constexpr int order = 12, size = 1 << order, hop = size / 2;
    constexpr double binWidth = outRate / size;
    constexpr double nyquist = outRate / 2.0;
    juce::dsp::FFT fft (order);
    std::vector<float> window ((size_t) size), buffer ((size_t) size * 2);

    for (int k = 0; k < size; ++k)
    {
        const auto x = twoPi * k / (size - 1);
        window[(size_t) k] = (float) (0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x));
    }

    double wanted = 0.0, unwanted = 0.0;
    const auto* y = out.getReadPointer (0);
    const int skip = (int) (0.2 * outRate);

    for (int start = skip; start + size < out.getNumSamples() - skip; start += hop)
    {
        const auto fLow = sweepRate * start / outRate;
        const auto fHigh = sweepRate * (start + size) / outRate;

        if (fLow <= nyquist && fHigh >= nyquist)
            continue;   // the sweep crosses the output's Nyquist frequency inside this frame

        std::fill (buffer.begin(), buffer.end(), 0.0f);

        for (int k = 0; k < size; ++k)
            buffer[(size_t) k] = y[start + k] * window[(size_t) k];

        fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

        for (int bin = 0; bin <= size / 2; ++bin)
        {
            const auto f = bin * binWidth;
            const auto energy = (double) buffer[(size_t) bin] * buffer[(size_t) bin];
            const auto onSweep = fHigh < nyquist && f >= fLow - 6 * binWidth && f <= fHigh + 6 * binWidth;
            (onSweep ? wanted : unwanted) += energy;
        }
    }

    return 10.0 * std::log10 (unwanted / wanted);
}

struct Quality
{
    double rippleDb, gain20kDb, aliasDb;
};

const Quality& qualityOf (const Engine& engine)
{
    static std::map<std::string, Quality> cache;
    auto it = cache.find (engine.name);

    if (it == cache.end())
        it = cache.emplace (engine.name, Quality { measureRippleDb (engine.convert), measureGainDb (engine.convert, 20000.0), measureAliasDb (engine.convert) }).first;

    return it->second;
}

juce::AudioBuffer<float> noise (int channels, int samples)
{
    juce::Random random (42);
    juce::AudioBuffer<float> audio (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);

    return audio;
}

void resampleBenchmark (benchmark::State& state, const Engine& engine, double inRate, double outRate)
{
    const auto seconds = 10.0;
    const auto in = noise (2, (int) (inRate * seconds));

    for (auto _ : state)
    {
        auto out = engine.convert (in, inRate, outRate);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    const auto& quality = qualityOf (engine);
    state.counters["xRealtime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["rippleDb"] = quality.rippleDb;
    state.counters["gain20kDb"] = quality.gain20kDb;
    state.counters["aliasDb"] = quality.aliasDb;
}

// A drum-like loop: decaying noise hits on eighth notes at 120 BPM with varying level.
std::vector<float> drumLoop (int seconds)
{
    constexpr double rate = 44100.0;
    std::vector<float> signal ((size_t) (rate * seconds), 0.0f);
    juce::Random random (3);
    const auto step = (int) (rate * 0.25);

    for (int start = 0, n = 0; start < (int) signal.size(); start += step, ++n)
    {
        const auto level = (n % 4 == 0) ? 1.0f : (n % 2 == 0 ? 0.6f : 0.3f);

        for (int i = 0; i < 6000 && start + i < (int) signal.size(); ++i)
            signal[(size_t) (start + i)] += level * (random.nextFloat() - 0.5f) * std::exp (-i / 1200.0f);
    }

    return signal;
}

void onsetBenchmark (benchmark::State& state)
{
    const auto seconds = (int) state.range (0);
    const auto signal = drumLoop (seconds);

    for (auto _ : state)
    {
        auto result = TavikChopAnalysis::analyse (signal.data(), signal.size(), 44100.0, nullptr);
        benchmark::DoNotOptimize (result.numRealTransients);
    }

    state.counters["xRealtime"] = benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// The 5-minute test files, made once per run in a temporary folder that is deleted at exit.
class LongImportFiles
{
public:
    static constexpr int seconds = 300;

    static const LongImportFiles& get()
    {
        static const LongImportFiles files;
        return files;
    }

    // The file of a format ("wav", "flac", "mp3"), or a missing file when it could not be made.
    juce::File file (const juce::String& format) const { return folder.getChildFile ("long." + format); }

    ~LongImportFiles() { folder.deleteRecursively(); }

private:
    LongImportFiles()
    {
        folder.createDirectory();
        const auto wav = file ("wav").getFullPathName();

        if (run ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", juce::String (seconds),
                   "pinknoise", "sine", "220", "remix", "1,2", "1,2", "gain", "-6" }))
        {
            run ({ "sox", wav, file ("flac").getFullPathName() });
            run ({ "sox", wav, file ("ogg").getFullPathName() });
            run ({ "lame", "--quiet", "-b", "192", wav, file ("mp3").getFullPathName() });
            run ({ "opusenc", "--quiet", wav, file ("opus").getFullPathName() });
        }
    }

    static bool run (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;

        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        process.readAllProcessOutput();
        return process.waitForProcessToFinish (300000) && process.getExitCode() == 0;
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tavik-import-bench", "", false) };
};

// CPU seconds all threads of the process have spent so far.
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// The process's resident memory now.
double residentMebibytes()
{
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// One import into a fresh 48 kHz session, timed from the request until the track plays the new
// audio; the engine's blocks and the message loop run meanwhile as a host and the framework would.
void importToPlayableBenchmark (benchmark::State& state, const juce::String& format, bool fast)
{
    const auto file = LongImportFiles::get().file (format);

    if (! file.existsAsFile())
    {
        state.SkipWithError (("no " + format + " file: sox or lame missing").toRawUTF8());
        return;
    }

    double totalSeconds = 0.0, residentMiB = 0.0, cpuSeconds = 0.0, firstSeconds = -1.0;

    for (auto _ : state)
    {
        auto processor = std::make_unique<PluginProcessor>();   // too large for the stack
        processor->fastResampleOnImport = fast;
        processor->prepareToPlay (48000.0, 512);
        auto& engine = *processor->engine;
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        const auto start = std::chrono::steady_clock::now();
        const auto cpuAtStart = processCpuSeconds();
        engine.queueHandleFileDialogImport (file.getFullPathName(), 0, false);

        while (EngineParts (engine).voice().tracks[0].audioGeneration.load() == 0 || processor->jobs.importRunning.load())
        {
            processor->processBlock (block, midi);

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

            if (std::chrono::steady_clock::now() - start > std::chrono::minutes (5))
            {
                state.SkipWithError ("the import did not finish");
                return;
            }
        }

        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        totalSeconds += elapsed;

        if (firstSeconds < 0.0)
            firstSeconds = elapsed;

        cpuSeconds += processCpuSeconds() - cpuAtStart;
        residentMiB = std::max (residentMiB, residentMebibytes());

        // An MP3 decodes with its encoder's padding: a fraction of a second more.
        if (std::abs (EngineParts (engine).voice().tracks[0].recordedBuffer.getNumSamples() - 48000 * LongImportFiles::seconds) > 48000)
        {
            state.SkipWithError ("the installed audio has the wrong length");
            return;
        }
    }

    state.counters["xRealtime"] = (double) LongImportFiles::seconds * (double) state.iterations() / totalSeconds;
    state.counters["rssMiB"] = residentMiB;
    state.counters["cpuMs"] = 1000.0 * cpuSeconds / (double) state.iterations();
    state.counters["firstMs"] = 1000.0 * firstSeconds;
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    state.counters["peakRssMiB"] = (double) usage.ru_maxrss / 1024.0;
}

// Decodes the whole file in blocks of 65,536 frames, as the import does; the frames decoded.
juce::int64 decodeWithFramework (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return 0;

    juce::AudioBuffer<float> block ((int) reader->numChannels, 65536);

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += block.getNumSamples())
        reader->read (&block, 0, block.getNumSamples(), position, true, true);

    return reader->lengthInSamples;
}

juce::int64 decodeForImport (const juce::File& file)
{
    auto decoder = openAudioFile (file, {}).decoder;

    if (decoder == nullptr)
        return 0;

    juce::AudioBuffer<float> block (decoder->getFormat().channels, 65536);
    juce::int64 frames = 0;

    while (const auto got = decoder->decode (block.getArrayOfWritePointers(), block.getNumSamples()))
        frames += got;

    return frames;
}

void decodeBenchmark (benchmark::State& state, const juce::String& format, bool framework)
{
    const auto file = LongImportFiles::get().file (format);

    if (! file.existsAsFile())
    {
        state.SkipWithError (("no " + format + " file: its encoder is missing").toRawUTF8());
        return;
    }

    juce::int64 frames = 0;

    for (auto _ : state)
        frames = framework ? decodeWithFramework (file) : decodeForImport (file);

    if (frames <= 0)
        state.SkipWithError ("nothing decoded");

    state.counters["xRealtime"] = benchmark::Counter ((double) LongImportFiles::seconds, benchmark::Counter::kIsIterationInvariantRate);
}

const bool importBenchmarksRegistered = []
{
    for (const auto& engine : engines())
        for (const auto& [inRate, outRate] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 } })
            benchmark::RegisterBenchmark (("Resample/" + engine.name + "/" + std::to_string ((int) inRate) + "to" + std::to_string ((int) outRate)).c_str(),
                                          [&engine, inRate = inRate, outRate = outRate] (benchmark::State& state) { resampleBenchmark (state, engine, inRate, outRate); })
                ->Unit (benchmark::kMillisecond)
                ->UseRealTime();

    benchmark::RegisterBenchmark ("OnsetAnalysis", onsetBenchmark)->Arg (60)->Unit (benchmark::kMillisecond)->UseRealTime();

    for (const auto* format : { "wav", "flac", "mp3" })
        for (const auto fast : { true, false })
            benchmark::RegisterBenchmark ((juce::String ("ImportToPlayable/") + format + (fast ? "/fast" : "/hd")).toRawUTF8(),
                                          [format = juce::String (format), fast] (benchmark::State& state)
                                          {
                                              importToPlayableBenchmark (state, format, fast);
                                          })
                ->Unit (benchmark::kMillisecond)
                ->Iterations (2)
                ->UseManualTime();

    for (const auto* format : { "wav", "flac", "ogg", "mp3", "opus" })
        for (const auto framework : { true, false })
        {
            if (framework && juce::String (format) == "opus")
                continue;   // the framework has no Opus reader

            benchmark::RegisterBenchmark ((juce::String ("Decode/") + format + (framework ? "/framework" : "/import")).toRawUTF8(),
                                          [format = juce::String (format), framework] (benchmark::State& state)
                                          {
                                              decodeBenchmark (state, format, framework);
                                          })
                ->Unit (benchmark::kMillisecond)
                ->Iterations (3)
                ->UseRealTime();
        }

    return true;
}();
}
