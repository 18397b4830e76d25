#include "noise_reduction/TCN.h"

#include "noise_reduction/TCNWeightTexts.h"
#include "noise_reduction/WeightLoading.h"

#include <algorithm>
#include <cmath>

namespace NoiseReduction
{
TCN::TCN()
    : TCN(tcnWeightTexts())
{
}

TCN::TCN(std::span<const std::string_view> weightTexts)
{
    NetworkLayers::WeightTextReader reader(weightTexts, weightTextCount);
    forEachConvolution([&](auto& conv) { reader.load(conv); });
}

void TCN::process(const float* bandFeatures)
{
    expand.process(bandFeatures);
    freqConv1.process(expand.outputPointers.data(), Activation::none);
    freqConv2.process(freqConv1.outputPointers.data(), Activation::relu);
    freqConv3.process(freqConv2.outputPointers.data(), Activation::none);
    freqConv4.process(freqConv3.outputPointers.data(), Activation::relu);
    freqConv5.process(freqConv4.outputPointers.data(), Activation::relu);
    freqConv6.process(freqConv5.outputPointers.data(), Activation::none);

    // Position-major: element 16p + c is channel c of position p.
    auto flat = flattened.begin();
    for (const auto& position : freqConv6.outputs)
        flat = std::copy(position.begin(), position.end(), flat);

    projection.process(flattened.data());
    projectionNorm.process(projection.output.data());
    std::transform(projectionNorm.output.begin(), projectionNorm.output.end(), projectionActivation.begin(),
                   NetworkLayers::relu<float>);

    const float* blockInput = projectionActivation.data();
    forEachBlock([&](auto& block) {
        block.process(blockInput);
        blockInput = block.outputConv.output.data();
    });

    outputLayer.process(blockInput);
    for (int k = 0; k < bands; ++k)
        sigmoidOutput[static_cast<size_t>(k)] = 1.0f / (std::exp(-outputLayer.output(0, k)) + 1.0f);
}

void TCN::reset()
{
    projection.reset();
    forEachBlock([](auto& block) { block.reset(); });
    outputLayer.reset();
}
} // namespace NoiseReduction
