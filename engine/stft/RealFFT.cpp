/*
 * Wraps a pair of single-precision FFTW plans over buffers the object allocates itself. Both plans
 * share the same signal and bin buffers, so forward and inverse take no arguments and never
 * allocate.
 */
#include "engine/stft/RealFFT.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

RealFFT::RealFFT(int sizeToUse) : size(sizeToUse)
{
    const std::scoped_lock lock(plannerLock());
    signal = fftwf_alloc_real(static_cast<size_t>(size));
    // A real transform of size n yields n / 2 + 1 complex bins, stored as interleaved floats.
    bins = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1)));
    if (signal != nullptr && bins != nullptr)
    {
        auto* complexBins = reinterpret_cast<fftwf_complex*>(bins);
        // Estimated plans: measuring would cost more time in preparation than
        // it saves at these sizes.
        forwardPlan = fftwf_plan_dft_r2c_1d(size, signal, complexBins, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d(size, complexBins, signal, FFTW_ESTIMATE);
    }

    // A failed allocation or plan undoes whatever was made and throws bad_alloc, so no object is
    // left half built.
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr)
            fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
        if (inversePlan != nullptr)
            fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
        fftwf_free(signal);
        fftwf_free(bins);
        throw std::bad_alloc();
    }
}

RealFFT::~RealFFT()
{
    // Destroying plans also goes through the planner, so it takes the same lock.
    const std::scoped_lock lock(plannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
    fftwf_free(signal);
    fftwf_free(bins);
}

void RealFFT::forward() noexcept
{
    fftwf_execute(static_cast<fftwf_plan>(forwardPlan));
}

void RealFFT::inverse() noexcept
{
    fftwf_execute(static_cast<fftwf_plan>(inversePlan));
}
