#include "vad/TCN.h"

#include "noise_reduction/WeightLoading.h"
#include "vad/TCNWeightTexts.h"

#include <algorithm>
#include <cmath>

namespace VAD
{
TCN::TCN()
    : TCN(tcnWeightTexts())
{
}

TCN::TCN(std::span<const std::string_view> weightTexts)
{
    NetworkLayers::WeightTextReader reader(weightTexts, weightTextCount);
    reader.load(freqConv1.conv);
    reader.load(freqConv2.conv);
    reader.load(freqConv3.conv);
    reader.load(freqConv4.conv);
    reader.load(freqConv5.conv);
    reader.load(projection);
    reader.load(outputProjection);
    forEachBlock([&](auto& block) {
        auto& branch = block.branches.front();
        reader.load(branch.inputConv);
        reader.load(branch.dilatedConv);
        reader.load(block.outputConv);
    });
}

void TCN::process(const float* features)
{
    inputExpand.process(features);
    freqConv1.process(inputExpand.outputPointers.data(), Activation::none);
    freqConv2.process(freqConv1.outputPointers.data(), Activation::relu);
    freqConv3.process(freqConv2.outputPointers.data(), Activation::relu);
    freqConv4.process(freqConv3.outputPointers.data(), Activation::relu);
    freqConv5.process(freqConv4.outputPointers.data(), Activation::relu);

    // Position-major: element 4p + c is channel c of position p.
    auto flat = flattened.begin();
    for (const auto& position : freqConv5.outputs)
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

    outputProjection.process(blockInput);
    probability = 1.0f / (1.0f + std::exp(-outputProjection.output(0, 0)));
}

void TCN::reset()
{
    projection.reset();
    forEachBlock([](auto& block) { block.reset(); });
    outputProjection.reset();
}
} // namespace VAD
