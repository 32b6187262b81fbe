/*
 * Computes a real forward FFT from one instance's input array into its own output array, every
 * instance sharing one plan created on first use.
 */
#include "OnsetTransform.h"

#include "audio/FftwPlanner.h"

#include <new>

namespace
{
    fftwf_plan sharedPlan()
    {
        static const fftwf_plan plan = FftwPlanner::realForward (OnsetTransform::frameSize);
        return plan;
    }
}

OnsetTransform::OnsetTransform()
{
    sharedPlan();   // throws before the arrays are held
    in = fftwf_alloc_real (frameSize);
    out = fftwf_alloc_complex (frameSize / 2 + 1);

    if (in == nullptr || out == nullptr)
    {
        // A constructor that throws gets no destructor call, so whichever array was obtained is
        // freed here.
        fftwf_free (out);
        fftwf_free (in);
        throw std::bad_alloc();
    }
}

OnsetTransform::~OnsetTransform()
{
    fftwf_free (out);
    fftwf_free (in);
}

const float* OnsetTransform::forward() noexcept
{
    fftwf_execute_dft_r2c (sharedPlan(), in, out);
    return reinterpret_cast<const float*> (out);
}
