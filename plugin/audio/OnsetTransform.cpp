#include "OnsetTransform.h"

#include <new>

namespace
{
    // Made on first use from arrays of the same alignment as every instance's (fftwf_malloc's).
    fftwf_plan sharedPlan()
    {
        static const fftwf_plan plan = []
        {
            auto* in = fftwf_alloc_real (OnsetTransform::frameSize);
            auto* out = fftwf_alloc_complex (OnsetTransform::frameSize / 2 + 1);
            const auto made = fftwf_plan_dft_r2c_1d (OnsetTransform::frameSize, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
            fftwf_free (out);
            fftwf_free (in);
            return made;
        }();

        return plan;
    }
}

OnsetTransform::OnsetTransform()
    : in (fftwf_alloc_real (frameSize)), out (fftwf_alloc_complex (frameSize / 2 + 1))
{
    if (in == nullptr || out == nullptr || sharedPlan() == nullptr)
    {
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
