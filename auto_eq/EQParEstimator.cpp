/*
 * Maps the recurrent network's 128-value bottleneck to nine band parameters through three dense
 * layers. A leaky ReLU with slope leakySlope follows the first layer, and a sigmoid follows each
 * of the other two. The weights load in layer order. Each process call overwrites hidden1, hidden2
 * and bandParameters.
 */
#include "auto_eq/EQParEstimator.h"

#include "auto_eq/EQWeightTexts.h"
#include "neural/Activations.h"
#include "neural/WeightTextReader.h"

EQParEstimator::EQParEstimator() : EQParEstimator(eqParEstimatorWeightTexts())
{
}

EQParEstimator::EQParEstimator(std::span<const std::string_view> weightTexts)
{
    Neural::WeightTextReader reader(weightTexts, weightTextCount);
    reader.load(dense1);
    reader.load(dense2);
    reader.load(dense3);
}

void EQParEstimator::process(const float* bottleneck)
{
    dense1.process(bottleneck);
    for (size_t o = 0; o < hidden1.size(); ++o)
        hidden1[o] = Neural::leakyRelu(dense1.output(0, static_cast<Eigen::Index>(o)), leakySlope);

    dense2.process(hidden1.data());
    for (size_t o = 0; o < hidden2.size(); ++o)
        hidden2[o] = Neural::sigmoid(dense2.output(0, static_cast<Eigen::Index>(o)));

    dense3.process(hidden2.data());
    // The final sigmoid keeps each of the nine parameters in (0, 1).
    for (size_t o = 0; o < bandParameters.size(); ++o)
        bandParameters[o] = Neural::sigmoid(dense3.output(0, static_cast<Eigen::Index>(o)));
}
