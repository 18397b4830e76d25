// Spectral-correction analysis per frame: the mel mapping, one recurrent network
// pass, one band-parameter estimate, and building both networks from their texts.

#include "auto_eq/DataProcessor.h"
#include "auto_eq/EQGRU.h"
#include "auto_eq/EQParEstimator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float conditioning[4] = { 0.5174794f, 0.30501002f, 0.775424f, 0.54996735f };

std::vector<float> randomValues(size_t count, float low, float high)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> values(count);
    for (auto& v : values)
        v = value(rng);
    return values;
}

// The 1025-value spectrum is filled once and the output vector is allocated before the loop, so
// each iteration times only the mapping into melBands outputs.
void BM_EqMapMel(benchmark::State& state)
{
    const auto spectrum = randomValues(1025, 0.0f, 1.0f);
    std::vector<float> bands(AutoEQ::DataProcessor::melBands);
    for (auto _ : state)
    {
        AutoEQ::DataProcessor::mapMel(spectrum.data(), bands.data());
        benchmark::DoNotOptimize(bands.data());
    }
}
BENCHMARK(BM_EqMapMel);

void BM_EqGRUProcess(benchmark::State& state)
{
    // The network is built once outside the loop, so construction stays out of this timing;
    // BM_EqNetworksConstruct measures it separately.
    auto network = std::make_unique<EQGRU>();
    const auto features = randomValues(EQGRU::bands, 0.0f, 1.1f);
    for (auto _ : state)
    {
        network->process(features.data(), conditioning);
        // Marking bandOutputs as used keeps the compiler from discarding the pass, whose only
        // visible effect is that buffer.
        benchmark::DoNotOptimize(network->bandOutputs.data());
    }
}
BENCHMARK(BM_EqGRUProcess)->Unit(benchmark::kMicrosecond);

void BM_EqParEstimatorProcess(benchmark::State& state)
{
    auto estimator = std::make_unique<EQParEstimator>();
    // Seeded with 1 like every other input here, so each run feeds the estimator the same
    // EQGRU::bottleneckSize values.
    const auto bottleneck = randomValues(EQGRU::bottleneckSize, 0.0f, 1.0f);
    for (auto _ : state)
    {
        estimator->process(bottleneck.data());
        benchmark::DoNotOptimize(estimator->bandParameters.data());
    }
}
BENCHMARK(BM_EqParEstimatorProcess)->Unit(benchmark::kMicrosecond);

// Both objects are created and, when the loop body ends, destroyed in every iteration, so the time
// covers construction plus destruction of both networks.
void BM_EqNetworksConstruct(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto network = std::make_unique<EQGRU>();
        auto estimator = std::make_unique<EQParEstimator>();
        benchmark::DoNotOptimize(network.get());
        benchmark::DoNotOptimize(estimator.get());
    }
}
BENCHMARK(BM_EqNetworksConstruct)->Unit(benchmark::kMillisecond);
} // namespace
