#pragma once

#include <cstddef>

// Real-to-complex and complex-to-real transforms of one power-of-two size,
// planned once at construction and run without allocating, through FFTW (whose
// kernels pick the widest vector instructions the processor has at run time).
//
// The transforms work on the object's own aligned buffers: write the signal
// into input(), call forward(), read bins 0 .. size / 2 from spectrum() as
// interleaved real and imaginary parts; or write those bins into spectrum(),
// call inverse() and read the signal from input(). Neither transform scales:
// inverse(forward(x)) is size times x. inverse() leaves spectrum() undefined.
//
// Construction and destruction take a process-wide lock around the planner,
// which is not reentrant; the transforms themselves take no lock, so
// instances can run on different threads at once.
class RealFFT
{
public:
    explicit RealFFT(int size);
    ~RealFFT();

    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    int getSize() const noexcept { return size; }

    float* input() noexcept { return signal; }
    float* spectrum() noexcept { return bins; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    const int size;
    float* signal = nullptr;
    float* bins = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
