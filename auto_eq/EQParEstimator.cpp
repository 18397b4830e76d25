#include "auto_eq/EQParEstimator.h"

#include "auto_eq/EQWeightTexts.h"

EQParEstimator::EQParEstimator()
    : EQParEstimator(eqParEstimatorWeightTexts())
{
}

EQParEstimator::EQParEstimator(std::span<const std::string_view> weightTexts)
{
    EQWeightTextReader reader(weightTexts, weightTextCount);
    reader.loadConv(dense1);
    reader.loadConv(dense2);
    reader.loadConv(dense3);
}

void EQParEstimator::process(const float* bottleneck)
{
    dense1.process(bottleneck);
    for (size_t o = 0; o < hidden1.size(); ++o)
        hidden1[o] = EQMath::leakyRelu(dense1.output(0, static_cast<Eigen::Index>(o)), leakySlope);

    dense2.process(hidden1.data());
    for (size_t o = 0; o < hidden2.size(); ++o)
        hidden2[o] = EQMath::sigmoid(dense2.output(0, static_cast<Eigen::Index>(o)));

    dense3.process(hidden2.data());
    for (size_t o = 0; o < bandParameters.size(); ++o)
        bandParameters[o] = EQMath::sigmoid(dense3.output(0, static_cast<Eigen::Index>(o)));
}
