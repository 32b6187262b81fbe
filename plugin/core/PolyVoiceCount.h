#pragma once

// The engine's poly voices: every table kept per voice, from the engine's voices and their
// stretchers to the status frame and the waveform's playheads, is sized by this one count.
inline constexpr int numPolyVoices = 8;
