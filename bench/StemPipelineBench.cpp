// The stem helper's separation pipeline around the model, on one thread:
//
// StemPipeline/AroundTheModel: a 5-minute stereo 44.1 kHz mix through everything but the inference
//   (mix, normalisation, segments, transforms, packing, overlap-add, stems). "fraction_of_audio" is
//   the thread's CPU time over the audio's duration; the budget is 0.02.
// StemPipeline/PeakMemory: a 10-minute track through the consuming separation the helper runs.
//   "peak_over_audio" is the process's peak resident memory beyond what it held before the source
//   was made, over the source plus the four stems at 44.1 kHz float; the budget is 1.5. The model
//   stand-in's buffers (the runtime's own, in the product) are made before that.
// StemStft/AgainstFftw: one segment's transform of one channel beside the bare FFTW plans of the
//   same size over the same frames: "forward_ratio" and "inverse_ratio" are ours over FFTW's.
//
// The model here is a stand-in that calls the pipeline's fill and consume around no inference,
// with fixed noise as its outputs.

#include "BenchSupport.h"

#include "stem_helper/DemucsOpenVinoBackend.h"
#include "stem_helper/StemStft.h"

#include <fftw3.h>

#include <fstream>
#include <string>

namespace
{
    constexpr int modelSegment = 343980;
    constexpr int modelFrames = (modelSegment + 1023) / 1024;
    constexpr size_t spectralValues = (size_t) 4 * 2048 * modelFrames;

    class ModelStandIn : public StemSeparation::SegmentInference
    {
    public:
        ModelStandIn()
            : spectralIn (spectralValues), waveformIn ((size_t) 2 * modelSegment),
              spectralOut (4 * spectralValues), waveformOut ((size_t) 8 * modelSegment)
        {
            juce::Random random (1);
            for (auto& value : spectralOut)
                value = random.nextFloat() - 0.5f;
            for (auto& value : waveformOut)
                value = 0.01f * (random.nextFloat() - 0.5f);
        }

        bool ensureLoaded (juce::String&) override { return true; }
        int getSegmentSamples() const override { return modelSegment; }

        bool runSegment (const Fill& fill, const Consume& consume, juce::String&) override
        {
            fill (spectralIn.data(), waveformIn.data());
            consume (spectralOut.data(), waveformOut.data());
            return true;
        }

    private:
        std::vector<float> spectralIn, waveformIn, spectralOut, waveformOut;
    };

    juce::AudioBuffer<float> stereoNoise (int frames)
    {
        juce::Random random (2);
        juce::AudioBuffer<float> buffer (2, frames);
        for (int c = 0; c < 2; ++c)
            for (auto* sample = buffer.getWritePointer (c), *end = sample + frames; sample != end; ++sample)
                *sample = 0.5f * (random.nextFloat() - 0.5f);
        return buffer;
    }

    // A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
    double statusBytes (const std::string& field)
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind (field + ":", 0) == 0)
                return 1024.0 * std::stod (line.substr (field.size() + 1));
        return 0.0;
    }

    // Lets VmHWM restart from the current resident size.
    void resetPeakResident()
    {
        std::ofstream ("/proc/self/clear_refs") << "5";
    }

    const auto noProgress = [] (int) {};
    const auto neverCancelled = [] { return false; };
}

static void StemPipeline_AroundTheModel (benchmark::State& state)
{
    const int seconds = 300;
    const auto mix = stereoNoise (seconds * 44100);
    StemSeparation::DemucsOpenVinoBackend backend ({}, std::make_unique<ModelStandIn>());
    double busy = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto source = mix;
        StemSeparation::StemSeparationResult result;
        state.ResumeTiming();

        const auto start = threadSeconds();
        const auto separated = backend.separateConsumingSource (std::move (source), 44100.0, result, noProgress, neverCancelled);
        busy += threadSeconds() - start;

        if (! separated)
            state.SkipWithError ("the separation failed");
    }

    state.counters["fraction_of_audio"] = busy / (double) state.iterations() / seconds;
}
BENCHMARK (StemPipeline_AroundTheModel)->Unit (benchmark::kSecond)->Iterations (2);

static void StemPipeline_PeakMemory (benchmark::State& state)
{
    const int frames = 600 * 44100;
    const auto audioBytes = 5.0 * 2.0 * frames * sizeof (float);   // the source and four stems
    double ratio = 0.0;

    for (auto _ : state)
    {
        StemSeparation::DemucsOpenVinoBackend backend ({}, std::make_unique<ModelStandIn>());
        StemSeparation::StemSeparationResult result;

        const auto before = statusBytes ("VmRSS");
        resetPeakResident();
        auto source = stereoNoise (frames);
        if (! backend.separateConsumingSource (std::move (source), 44100.0, result, noProgress, neverCancelled))
            state.SkipWithError ("the separation failed");

        ratio = (statusBytes ("VmHWM") - before) / audioBytes;
    }

    state.counters["peak_over_audio"] = ratio;
}
BENCHMARK (StemPipeline_PeakMemory)->Unit (benchmark::kSecond)->Iterations (1);

static void StemStft_AgainstFftw (benchmark::State& state)
{
    const auto segment = stereoNoise (modelSegment);
    StemDsp::StemStft transform;
    transform.prepare (4096, 1024);
    StemDsp::StemSpectrum spectrum;
    std::vector<float> back;
    int frames = 0;

    // FFTW alone: one real transform of 4096 samples per frame, each way, each on an input of its
    // own that it keeps, so repeating a plan never feeds it its own scratch.
    auto* realIn = fftwf_alloc_real (4096);
    auto* binsOut = fftwf_alloc_complex (2049);
    auto* binsIn = fftwf_alloc_complex (2049);
    auto* realOut = fftwf_alloc_real (4096);
    const auto forwardPlan = fftwf_plan_dft_r2c_1d (4096, realIn, binsOut, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    const auto inversePlan = fftwf_plan_dft_c2r_1d (4096, binsIn, realOut, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    std::copy_n (segment.getReadPointer (0), 4096, realIn);
    fftwf_execute (forwardPlan);
    std::copy_n (&binsOut[0][0], 2 * 2049, &binsIn[0][0]);

    double ours[2] {}, fftw[2] {};
    for (auto _ : state)
    {
        auto start = threadSeconds();
        transform.forward (segment.getReadPointer (0), modelSegment, spectrum, frames);
        ours[0] += threadSeconds() - start;

        start = threadSeconds();
        transform.inverse (spectrum.data(), frames, modelSegment, back);
        ours[1] += threadSeconds() - start;

        start = threadSeconds();
        for (int t = 0; t < modelFrames; ++t)
            fftwf_execute (forwardPlan);
        fftw[0] += threadSeconds() - start;

        start = threadSeconds();
        for (int t = 0; t < modelFrames; ++t)
            fftwf_execute (inversePlan);
        fftw[1] += threadSeconds() - start;

        benchmark::DoNotOptimize (back.data());
        benchmark::DoNotOptimize (realOut);
    }

    fftwf_destroy_plan (inversePlan);
    fftwf_destroy_plan (forwardPlan);
    for (auto* array : { (void*) realIn, (void*) binsOut, (void*) binsIn, (void*) realOut })
        fftwf_free (array);

    state.counters["forward_ratio"] = ours[0] / fftw[0];
    state.counters["inverse_ratio"] = ours[1] / fftw[1];
    state.counters["forward_ms"] = 1000.0 * ours[0] / (double) state.iterations();
    state.counters["inverse_ms"] = 1000.0 * ours[1] / (double) state.iterations();
}
BENCHMARK (StemStft_AgainstFftw)->Unit (benchmark::kMillisecond);
