#pragma once

#include <juce_core/juce_core.h>

// Writes an XML document in the framework's default text format to a temporary file beside the
// target and then moves it over the target, so the target is replaced whole or not at all: a full
// disk or a read-only folder leaves the previous file byte for byte.
//
// Threads: message thread (it blocks on the file system).
namespace AtomicXmlFile
{
    enum class Outcome
    {
        written,
        writeFailed,     // the temporary file could not be created, written or flushed
        replaceFailed    // the temporary file could not take the target's place
    };

    // A failure leaves the system's error number in errorNumber when given (0 when none was set).
    Outcome write (const juce::XmlElement& document, const juce::File& target, int* errorNumber = nullptr);
}
