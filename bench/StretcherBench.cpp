// Time stretcher benchmarks: our voice stretcher (whole-hop and split computation) beside the
// Rubber Band library's R2 ("faster") and R3 ("finer") engines in real-time mode, on one stereo
// stream at 44.1 kHz in blocks of 512 output frames.
//
// Counters:
// - xRealtime: seconds of stereo output produced per second of processing (the real-time factor
//   of one stream; the audio thread carries up to seventeen of them).
// - err*: spectral error on test tones (two sines, a chord, a click train), in dB:
//   10 log10 (sum (g |X| - |Y|)^2 / sum |Y|^2) over the Welch-averaged magnitude spectra of the
//   output X and of the ideal result Y (the tone with every partial moved by the transposition),
//   g the best-fitting gain; lower is better. levelDbMean: the mean output level against the
//   ideal (-20 log10 g).
//
// Run on demand: build-dir/bench/tavik_bench --benchmark_filter=Stretch

#include "BenchSupport.h"
#include "StretcherBlockFeed.h"
#include "audio/VoiceTimeStretcher.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#if TAVIK_HAVE_RUBBERBAND
 #include <rubberband/RubberBandStretcher.h>
#endif

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double stretchRate = 44100.0;
constexpr int stretchBlockSize = 512;

struct Setting
{
    const char* name;
    double timeRatio;   // output duration per input duration
    double semitones;
};

const Setting stretchSettings[] = {
    { "ratio0.5", 0.5, 0.0 },
    { "ratio1", 1.0, 0.0 },
    { "ratio2", 2.0, 0.0 },
    { "up12", 1.0, 12.0 },
    { "down12", 1.0, -12.0 },
};

enum class EngineKind { ours, oursSplit, rubberBandR2, rubberBandR3 };

const char* engineName (EngineKind kind)
{
    switch (kind)
    {
        case EngineKind::ours: return "Tavik";
        case EngineKind::oursSplit: return "TavikSplit";
        case EngineKind::rubberBandR2: return "RubberBandR2";
        case EngineKind::rubberBandR3: return "RubberBandR3";
    }
    return "";
}

// A mono source read cyclically into both channels of a stream.
struct Source
{
    std::vector<float> samples;
    int position = 0;

    // Pointers to the next count samples; wraps to the start when fewer are left.
    const float* take (int count)
    {
        if (position + count > (int) samples.size())
            position = 0;
        const float* p = samples.data() + position;
        position += count;
        return p;
    }
};

// One stereo stream that produces output blocks on demand.
class Stream
{
public:
    virtual ~Stream() = default;
    virtual void produce (Source& source, float* const* out, int frames) = 0;
};

class OurStream : public Stream
{
public:
    OurStream (const Setting& setting, bool split)
        : voice (1), input (2, 16384), output (2, stretchBlockSize)
    {
        voice.prepare (2, (float) stretchRate);
        voice.setSplitComputation (split);
        voice.setPitchSemitones ((float) setting.semitones, (float) setting.timeRatio);
    }

    void produce (Source& source, float* const* out, int frames) override
    {
        StretcherBlockFeed::runDueSteps (voice, frames);
        const int count = StretcherBlockFeed::inputsForBlock (voice, frames);
        const float* mono = source.take (count);
        input.setSize (2, count, false, false, true);
        input.copyFrom (0, 0, mono, count);
        input.copyFrom (1, 0, mono, count);
        output.setSize (2, frames, false, false, true);
        voice.process (input, output);
        for (int c = 0; c < 2; ++c)
            std::copy (output.getReadPointer (c), output.getReadPointer (c) + frames, out[c]);
    }

private:
    VoiceTimeStretcher voice;
    juce::AudioBuffer<float> input, output;
};

#if TAVIK_HAVE_RUBBERBAND
class RubberBandStream : public Stream
{
public:
    RubberBandStream (const Setting& setting, bool finer)
        : stretcher ((size_t) stretchRate, 2,
                     RubberBand::RubberBandStretcher::OptionProcessRealTime
                         | (finer ? RubberBand::RubberBandStretcher::OptionEngineFiner
                                  : RubberBand::RubberBandStretcher::OptionEngineFaster),
                     setting.timeRatio, std::pow (2.0, setting.semitones / 12.0))
    {
        stretcher.setMaxProcessSize (8192);
    }

    void produce (Source& source, float* const* out, int frames) override
    {
        while (stretcher.available() < frames)
        {
            auto needed = (int) stretcher.getSamplesRequired();
            needed = std::clamp (needed == 0 ? stretchBlockSize : needed, 1, 8192);
            const float* mono = source.take (needed);
            const float* in[] = { mono, mono };
            stretcher.process (in, (size_t) needed, false);
        }
        stretcher.retrieve (out, (size_t) frames);
    }

private:
    RubberBand::RubberBandStretcher stretcher;
};
#endif

std::unique_ptr<Stream> makeStream (EngineKind kind, const Setting& setting)
{
    switch (kind)
    {
        case EngineKind::ours: return std::make_unique<OurStream> (setting, false);
        case EngineKind::oursSplit: return std::make_unique<OurStream> (setting, true);
#if TAVIK_HAVE_RUBBERBAND
        case EngineKind::rubberBandR2: return std::make_unique<RubberBandStream> (setting, false);
        case EngineKind::rubberBandR3: return std::make_unique<RubberBandStream> (setting, true);
#else
        default: break;
#endif
    }
    return nullptr;
}

//==============================================================================
// Test tones. Each is built for a transposition so that the ideal output is the same call with the
// transposition applied (every partial moved, each partial's level kept).
enum class Tone { sine440, sine3k, chord, clicks };

std::vector<float> makeTone (Tone tone, int length, double transpose)
{
    std::vector<float> x ((size_t) length, 0.0f);
    auto addSine = [&] (double hz, double amplitude)
    {
        for (int i = 0; i < length; ++i)
            x[(size_t) i] += (float) (amplitude * std::sin (twoPi * hz * transpose * i / stretchRate));
    };

    switch (tone)
    {
        case Tone::sine440: addSine (440.0, 0.5); break;
        case Tone::sine3k: addSine (3000.0, 0.5); break;
        case Tone::chord:
            for (double hz : { 261.63, 329.63, 392.0, 523.25 })
                addSine (hz, 0.2);
            break;
        case Tone::clicks:
        {
            // Period 400 samples; a transposed click train keeps each harmonic's level.
            const double period = 400.0 / transpose;
            for (double t = 0.0; t < length; t += period)
                x[(size_t) std::lround (t) % (size_t) length] += (float) (0.9 / transpose);
            break;
        }
    }
    return x;
}

// Welch-averaged magnitude spectrum (Hann, 8,192 points, hop 2,048) of x[start .. start + length).
std::vector<double> averageSpectrum (const std::vector<float>& x, int start, int length)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame ((size_t) size * 2);
    std::vector<double> sum ((size_t) size / 2 + 1, 0.0);
    int frames = 0;
    for (int offset = start; offset + size <= start + length; offset += size / 4)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[(size_t) (offset + i)] * (float) (0.5 - 0.5 * std::cos (twoPi * i / size));
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += frame[k];
        ++frames;
    }
    for (auto& s : sum)
        s /= std::max (1, frames);
    return sum;
}

struct ToneError
{
    double shapeDb;   // spectral error after the best-fitting gain
    double levelDb;   // output level relative to the ideal
};

ToneError spectralError (EngineKind kind, const Setting& setting, Tone tone)
{
    const int inputLength = (int) (5.0 * stretchRate);
    const double transpose = std::pow (2.0, setting.semitones / 12.0);
    Source source { makeTone (tone, inputLength, 1.0) };

    // Output for the whole input; the measured part starts after every engine's latency and ends
    // before the input runs out.
    const int outputLength = (int) (inputLength * setting.timeRatio) - stretchBlockSize;
    auto stream = makeStream (kind, setting);
    std::vector<float> left ((size_t) outputLength + stretchBlockSize), right (left.size());
    for (int done = 0; done + stretchBlockSize <= outputLength; done += stretchBlockSize)
    {
        float* out[] = { left.data() + done, right.data() + done };
        stream->produce (source, out, stretchBlockSize);
    }

    const int start = (int) stretchRate;
    const int length = outputLength - start - (int) (0.5 * stretchRate * setting.timeRatio);
    const auto actual = averageSpectrum (left, start, length);
    const auto ideal = averageSpectrum (makeTone (tone, start + length, transpose), start, length);

    // A constant gain is not an artefact: scale the output by its best-fitting gain first and
    // report that gain separately.
    double cross = 0.0, actualEnergy = 0.0;
    for (size_t k = 1; k < ideal.size(); ++k)
    {
        cross += actual[k] * ideal[k];
        actualEnergy += actual[k] * actual[k];
    }
    const double gain = actualEnergy > 0.0 ? cross / actualEnergy : 1.0;

    double error = 0.0, reference = 0.0;
    for (size_t k = 1; k < ideal.size(); ++k)
    {
        const double d = gain * actual[k] - ideal[k];
        error += d * d;
        reference += ideal[k] * ideal[k];
    }
    return { 10.0 * std::log10 (error / reference + 1e-30), gain > 0.0 ? -20.0 * std::log10 (gain) : 0.0 };
}

// Spectral errors are the same at every repetition; compute them once per engine and setting.
const std::vector<ToneError>& spectralErrors (EngineKind kind, int settingIndex)
{
    static std::map<std::pair<int, int>, std::vector<ToneError>> cache;
    auto& errors = cache[{ (int) kind, settingIndex }];
    if (errors.empty())
        for (auto tone : { Tone::sine440, Tone::sine3k, Tone::chord, Tone::clicks })
            errors.push_back (spectralError (kind, stretchSettings[settingIndex], tone));
    return errors;
}

void stretchBenchmark (benchmark::State& state, EngineKind kind, int settingIndex)
{
    const auto& setting = stretchSettings[settingIndex];
    Source source { makeTone (Tone::chord, (int) (30.0 * stretchRate), 1.0) };
    {
        // A little noise so that nothing runs in a silent fast path.
        juce::Random random (7);
        for (auto& x : source.samples)
            x += 0.02f * (random.nextFloat() - 0.5f);
    }

    auto stream = makeStream (kind, setting);
    std::vector<float> left (stretchBlockSize), right (stretchBlockSize);
    float* out[] = { left.data(), right.data() };
    for (int i = 0; i < 100; ++i)   // past start-up
        stream->produce (source, out, stretchBlockSize);

    for (auto _ : state)
    {
        stream->produce (source, out, stretchBlockSize);
        benchmark::DoNotOptimize (left.data());
    }

    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * stretchBlockSize / stretchRate,
                                                      benchmark::Counter::kIsRate);

    if (kind != EngineKind::oursSplit)   // split output is the whole-hop output, delayed
    {
        const auto& errors = spectralErrors (kind, settingIndex);
        const char* names[] = { "errSine440", "errSine3k", "errChord", "errClicks" };
        double shape = 0.0, level = 0.0;
        for (size_t i = 0; i < errors.size(); ++i)
        {
            state.counters[names[i]] = errors[i].shapeDb;
            shape += errors[i].shapeDb / (double) errors.size();
            level += errors[i].levelDb / (double) errors.size();
        }
        state.counters["errMean"] = shape;
        state.counters["levelDbMean"] = level;
    }
}

[[maybe_unused]] const bool stretchBenchmarksRegistered = []
{
    std::vector<EngineKind> kinds { EngineKind::ours, EngineKind::oursSplit };
#if TAVIK_HAVE_RUBBERBAND
    kinds.push_back (EngineKind::rubberBandR2);
    kinds.push_back (EngineKind::rubberBandR3);
#endif

    for (int s = 0; s < (int) std::size (stretchSettings); ++s)
        for (auto kind : kinds)
            benchmark::RegisterBenchmark ((std::string ("Stretch/") + stretchSettings[s].name + "/" + engineName (kind)).c_str(),
                                          stretchBenchmark, kind, s)
                ->UseRealTime()
                ->Unit (benchmark::kMicrosecond)
                ->MinTime (1.0);
    return true;
}();
}
