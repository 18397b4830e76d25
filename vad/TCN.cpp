/*
 * Builds the voice-activity network from its weight texts and runs it one frame at a time. The
 * constructor reads every layer from a single WeightTextReader in a fixed sequence, so the texts
 * must come in that same order. process chains the band encoder, flattening, projection,
 * normalisation, the six blocks in order and a final sigmoid. reset clears the projections and
 * blocks between streams.
 */
#include "vad/TCN.h"

#include "neural/Activations.h"
#include "neural/WeightTextReader.h"
#include "vad/TCNWeightTexts.h"

namespace VAD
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
    WeightTextReader reader(weightTexts, weightTextCount);
    reader.load(freqConv1.conv);
    reader.load(freqConv2.conv);
    reader.load(freqConv3.conv);
    reader.load(freqConv4.conv);
    reader.load(freqConv5.conv);
    // The output projection is read here, before the blocks, to follow the texts' order, even
    // though it runs last in process.
    reader.load(projection);
    reader.load(outputProjection);
    forEachBlock([&](auto& block) {
        // Each block has a single branch, so branch 0 and front() name the same branch.
        auto branchInput = block.branchInput(0);
        reader.load(branchInput);
        reader.load(block.branches.front().dilatedConv);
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
    flattenPositions(freqConv5, flattened);

    projection.process(flattened.data());
    normaliseAndRectify(projectionNorm, projection.output.data(), projectionActivation);

    const float* blockInput = projectionActivation.data();
    forEachBlock([&](auto& block) {
        block.process(blockInput);
        // Each block consumes the previous block's output, so after the loop blockInput points at
        // block6's output.
        blockInput = block.outputConv.output.data();
    });

    outputProjection.process(blockInput);
    // The output projection has one output channel, and element (0, 0) is this frame's logit.
    probability = sigmoid(outputProjection.output(0, 0));
}

void TCN::reset()
{
    projection.reset();
    forEachBlock([](auto& block) { block.reset(); });
    outputProjection.reset();
}
} // namespace VAD
