#pragma once

// The session's tracks, A to I: every table kept per track, from the model to the views, is sized
// by this one count.
inline constexpr int numTracks = 9;
