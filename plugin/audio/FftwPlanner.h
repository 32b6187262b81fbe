#pragma once

#include <fftw3.h>

// The one door to FFTW's planner in the plug-in. The planner is not thread-safe, and plans are made
// on several threads (the message thread's prepare, offline renders on workers), so every plan is
// made here under one lock. Plans are kept for the process and shared: a plan run on arrays of its
// own (fftwf_execute_dft and its kind, with arrays of fftwf_malloc's alignment and the plan's
// in-place or out-of-place layout) needs no lock and is realtime-safe; making one is neither.
namespace FftwPlanner
{
// An out-of-place complex transform of `size` points, sign FFTW_FORWARD or FFTW_BACKWARD, planned
// by estimate (no measuring, so the same plan, and the same output, on every run).
fftwf_plan complexTransform (int size, int sign);

// An out-of-place real-to-complex transform of `size` points that leaves its input as it was.
fftwf_plan realForward (int size);
}
