#pragma once

class PluginProcessor;
class RealtimeManager;
struct ChopPlaySettings;

// Material for benchmarks that need chops sounding: a generated loop on a track and eight looping
// saved chops over it.

// Fills track t's recorded audio with `samples` of a generated stereo loop at `rate`.
void fillTrackWithLoop (RealtimeManager& engine, int t, int samples, double rate);

// Track t gets eight looping saved chops (tenths of the loop) played in HYBRID mode, so that they
// loop until a key-up that never comes, stretched by +3 semitones of speed; with allEffects,
// every effect of its rack is on.
void setUpLoopingChops (PluginProcessor& processor, int t, bool poly, bool allEffects);

// Queues note-ons for track t's eight saved chops; the next block starts them.
void queueEightChops (RealtimeManager& engine, int t);

// Gives the k-th saved chop a speed and a pitch of its own, as a producer sets them: spread over
// 0.8 to 1.25 times the speed and -6 to +6 semitones, no two neighbours alike.
void giveOwnSpeedAndPitch (ChopPlaySettings& chop, int k);
