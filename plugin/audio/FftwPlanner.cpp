#include "audio/FftwPlanner.h"

#include <map>
#include <mutex>
#include <new>
#include <tuple>

namespace
{
enum class Kind { complex, realForward };

struct Planner
{
    std::mutex lock;
    std::map<std::tuple<Kind, int, int>, fftwf_plan> plans;
};

// Kept for the process and never destroyed, like its plans: the plans stay reachable from it to the
// end, so no exit-time destruction leaves a running thread's plan dangling or a plan unreachable.
Planner& planner()
{
    static auto& instance = *new Planner;
    return instance;
}

// Plans on scratch arrays from fftwf_malloc, so that any array of that alignment can run it.
fftwf_plan makePlan (Kind kind, int size, int sign)
{
    auto* in = fftwf_alloc_complex ((size_t) size);
    auto* out = fftwf_alloc_complex ((size_t) size);
    fftwf_plan plan = nullptr;

    if (in != nullptr && out != nullptr)
    {
        if (kind == Kind::complex)
            plan = fftwf_plan_dft_1d (size, in, out, sign, FFTW_ESTIMATE);
        else
            plan = fftwf_plan_dft_r2c_1d (size, reinterpret_cast<float*> (in), out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }

    fftwf_free (out);
    fftwf_free (in);

    if (plan == nullptr)
        throw std::bad_alloc();

    return plan;
}

fftwf_plan sharedPlan (Kind kind, int size, int sign)
{
    auto& shared = planner();
    const std::lock_guard<std::mutex> held (shared.lock);
    auto& plan = shared.plans[{ kind, size, sign }];

    if (plan == nullptr)
        plan = makePlan (kind, size, sign);

    return plan;
}
}

fftwf_plan FftwPlanner::complexTransform (int size, int sign)
{
    return sharedPlan (Kind::complex, size, sign);
}

fftwf_plan FftwPlanner::realForward (int size)
{
    return sharedPlan (Kind::realForward, size, 0);
}
