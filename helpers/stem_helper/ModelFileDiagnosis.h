#pragma once

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// Why the runtime could not read a model, when its two files show it: a description that is not
// XML or not a model's, or weights shorter than the description says they are. The helper adds
// it to its failure line, so the producer learns which file to replace. Runs only after a failed
// read: it parses the whole description.
namespace ModelFileDiagnosis
{
    // Plain words naming the file at fault, or empty when both look whole (the runtime's own
    // message then says more).
    juce::String describe (const juce::File& modelXmlFile, const juce::File& modelBinFile);

    // The bytes of weights the description refers to: the largest end (offset + size) of its
    // "data" elements; -1 when one of them has an offset or size that is not a count.
    juce::int64 weightBytesNeeded (const juce::XmlElement& description);
}
}
