#pragma once

// Helpers of the spectral-correction stage tests: a model whose weights are
// all zero (so every estimate is known in closed form), a module over the
// plug-in's parameter tree (with that model or given texts), and the
// magnitude response of a biquad.

#include "auto_eq/AutoEQProcessor.h"
#include "ParameterTreeHost.h"
#include "test_nr_support.h"

#include <complex>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace eq_test
{
// Value counts of the recurrent network's 32 texts then the estimator's 6.
inline const std::vector<size_t>& modelTextSizes()
{
    static const std::vector<size_t> sizes {
        24,  8,    384,    16,     1152, 24,  96,    4,      32768,  128, 1536, 64,     6144,
        32,  2304, 24,     1152,   16,   16,  1,     101376, 196608, 768, 768,  196608, 196608,
        768, 768,  196608, 196608, 768,  768, 32768, 256,    65536,  256, 2304, 9,
    };
    return sizes;
}

// All 38 texts of a model whose weights and biases are zero: every band
// output and every band parameter is then 0.5.
inline std::span<const std::string_view> zeroModelTexts()
{
    static const nr_test::WeightTexts texts = [] {
        std::vector<std::vector<float>> tensors;
        for (size_t n : modelTextSizes())
            tensors.emplace_back(n, 0.0f);
        return nr_test::WeightTexts(tensors);
    }();
    static const std::vector<std::string_view> views = texts.views();
    return views;
}

// A spectral-correction module with the zero model over its own parameter tree.
struct Module
{
    ParameterTreeHost host;
    AutoEQUIContext context;
    std::unique_ptr<AutoEQProcessor> processor;

    Module() : Module(zeroModelTexts().first(32), zeroModelTexts().subspan(32)) {}

    Module(std::span<const std::string_view> networkTexts, std::span<const std::string_view> estimatorTexts)
    {
        context.valueTreeState = &host.tree;
        processor = std::make_unique<AutoEQProcessor>(context, networkTexts, estimatorTexts);
    }

    const ParametricEQ& eq() const { return processor->getParametricEQ(); }
    const AutoEQ::SignalAnalyzer& analyser() const { return processor->getSignalAnalyzer(); }

    // Runs the channels through process in blocks of blockSize samples, in place.
    void run(std::vector<std::vector<float>>& channels, int blockSize = 64)
    {
        const int length = static_cast<int>(channels[0].size());
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min(blockSize, length - start);
            std::vector<float*> pointers;
            for (auto& channel : channels)
                pointers.push_back(channel.data() + start);
            juce::dsp::AudioBlock<float> block(pointers.data(), pointers.size(), static_cast<size_t>(n));
            processor->process(juce::dsp::ProcessContextReplacing<float>(block));
        }
    }
};

// |H| of the biquad at frequency (Hz) and sampleRate.
inline double magnitude(const BandCoefficients& c, double frequency, double sampleRate)
{
    const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2));
}
} // namespace eq_test
