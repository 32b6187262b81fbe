#pragma once

#include <juce_core/juce_core.h>

// Why a track's last stem job ended without stems: the kind of trouble, the producer's words for
// it, and the job's or the helper's own text for a support report. The stem jobs make one; the
// track header's pill and hints and the diagnostics report read it.
struct StemFailure
{
    enum class Kind
    {
        none = 0,
        helperMissing,        // the separation helper is not installed, or does not start
        runtimeMissing,       // the inference runtime is not installed, or does not load
        modelMissing,         // a model file is not where it is looked for
        modelUnreadable,      // the model's files are there but do not load
        modelWrongShape,      // the model loads but is not one the separation can use
        modelShapeNotFixed,   // the model was exported without fixed input sizes
        outOfMemory,
        helperEnded,          // the helper ended or fell silent before it finished
        notInCache,           // a restored track's stems were not in the stem cache, and nobody asked to separate it
        cacheOfAnotherModel,  // the track's cached stems were made by another model than the installed one, and nobody asked to separate it
        cacheRefused,         // the track's cached stems were refused as they were read (a link, a damaged or changed file)
        other
    };

    Kind kind = Kind::none;
    juce::String reason;   // one clause, no final stop: "the Demucs model file htdemucs_fwd.bin is missing or empty in /opt/tavik-sampler/ML"
    juce::String detail;   // what the job or the helper said, for the report

    bool failed() const noexcept { return kind != Kind::none; }

    // The stems the session chose were not loaded from the stem cache, and nobody asked to
    // separate the track: the producer reads why although the track separated nothing.
    bool isCacheMiss() const noexcept
    {
        return kind == Kind::notInCache || kind == Kind::cacheOfAnotherModel || kind == Kind::cacheRefused;
    }

    // The separation pill's words: "FAILED: MODEL MISSING".
    static juce::String pillText (Kind kind);
};
