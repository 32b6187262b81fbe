#pragma once

#include <atomic>

// Scalar session-model values. Each field is an atomic with its default, so the audio thread and the
// views read whole fields while the message thread stores new values; copies load and store field
// by field.
namespace Model
{
    // Tempo of the imported material in BPM.
    struct OriginalTempo
    {
        std::atomic<float> originalTempo { 120.0f };

        OriginalTempo() = default;
        OriginalTempo (const OriginalTempo& other) : originalTempo (other.originalTempo.load()) {}

        OriginalTempo& operator= (const OriginalTempo& other)
        {
            originalTempo.store (other.originalTempo.load());
            return *this;
        }
    };
}
