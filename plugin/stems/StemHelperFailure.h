#pragma once

#include "stems/StemHelperConfig.h"

#include "core/StemFailure.h"

namespace StemSeparation
{
// A failed helper job in the producer's words. The kind comes from where the job failed: before
// the helper started, at the helper's end or silence, or from the helper's "error" line, whose exit
// code and message tell the runtime's and the model's troubles apart; the reason names the file or
// folder concerned and what is wrong with it, as far as the helper told. The detail is lastError.
//
// lastError: the backend's failure text (empty: no failure); helperCode and helperMessage: the
// helper's "error" line (code -1 when the job got none).
StemFailure describeStemHelperFailure (const StemHelperConfig& config, const juce::String& lastError,
                                       int helperCode, const juce::String& helperMessage);
}
