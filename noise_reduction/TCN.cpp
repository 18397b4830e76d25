/*
 * Runs the noise-reduction network on one frame. The band features become one-channel positions,
 * are narrowed across the bands by six convolutions, flattened and projected to 256 channels, then
 * passed through twelve residual blocks in turn, and a sigmoid writes the result to sigmoidOutput.
 * Weights are loaded once, at construction, in the order forEachConvolution visits the
 * convolutions.
 */
#include "noise_reduction/TCN.h"

#include "neural/Activations.h"
#include "neural/WeightTextReader.h"
#include "noise_reduction/TCNWeightTexts.h"

namespace NoiseReduction
{
using Neural::flattenPositions;
using Neural::normaliseAndRectify;
using Neural::sigmoid;
using Neural::WeightTextReader;

TCN::TCN() : TCN(tcnWeightTexts())
{
}

TCN::TCN(std::span<const std::string_view> weightTexts)
{
    // The reader checks the text count against weightTextCount, and each text's value count
    // against the layer it fills.
    WeightTextReader reader(weightTexts, weightTextCount);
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
    flattenPositions(freqConv6, flattened);

    projection.process(flattened.data());
    normaliseAndRectify(projectionNorm, projection.output.data(), projectionActivation);

    const float* blockInput = projectionActivation.data();
    // Each block reads the previous block's outputConv.output, so the blocks must run in this
    // order within a frame.
    forEachBlock([&](auto& block) {
        block.process(blockInput);
        blockInput = block.outputConv.output.data();
    });

    outputLayer.process(blockInput);
    for (int k = 0; k < bands; ++k)
        sigmoidOutput[static_cast<size_t>(k)] = sigmoid(outputLayer.output(0, k));
}

// Only the projection, the blocks and the output layer are cleared here; the band convolutions are
// left untouched.
void TCN::reset()
{
    projection.reset();
    forEachBlock([](auto& block) { block.reset(); });
    outputLayer.reset();
}
} // namespace NoiseReduction
