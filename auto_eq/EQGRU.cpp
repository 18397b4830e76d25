#include "auto_eq/EQGRU.h"

#include "auto_eq/EQWeightTexts.h"

#include <algorithm>

EQGRU::EQGRU()
    : EQGRU(eqGruWeightTexts())
{
}

EQGRU::EQGRU(std::span<const std::string_view> weightTexts)
{
    EQWeightTextReader reader(weightTexts, weightTextCount);
    reader.loadConv(encoder1.conv);
    reader.loadConv(encoder2.conv);
    reader.loadConv(encoder3.conv);
    reader.loadConv(encoder4.conv);
    reader.loadConv(bottleneckConv);
    reader.loadConv(decoder1.conv);
    reader.loadConv(decoder2.conv);
    reader.loadConv(decoder3.conv);
    reader.loadConv(decoder4.conv);
    reader.loadConv(finalConv.conv);
    reader.loadGRU(gru1);
    reader.loadGRU(gru2);
    reader.loadGRU(gru3);
}

void EQGRU::process(const float* melFeatures, const float* conditioning)
{
    expand.process(melFeatures);
    encoder1.process(expand.outputPointers.data(), true);
    encoder2.process(encoder1.outputPointers.data(), true);
    encoder3.process(encoder2.outputPointers.data(), true);
    encoder4.process(encoder3.outputPointers.data(), true);

    for (size_t p = 0; p < encoder4.outputs.size(); ++p)
        std::copy(encoder4.outputs[p].begin(), encoder4.outputs[p].end(), encoded.begin() + static_cast<std::ptrdiff_t>(4 * p));

    std::copy(encoded.begin(), encoded.end(), gru1Input.begin());
    std::copy_n(conditioning, conditioningSize, gru1Input.begin() + bands);
    gru1.process(gru1Input.data());
    gru2.process(gru1.hidden.data());
    for (size_t i = 0; i < gru3Input.size(); ++i)
        gru3Input[i] = gru1.hidden[static_cast<Eigen::Index>(i)] + gru2.hidden[static_cast<Eigen::Index>(i)];
    gru3.process(gru3Input.data());
    for (size_t i = 0; i < bottleneckInput.size(); ++i)
        bottleneckInput[i] = gru2.hidden[static_cast<Eigen::Index>(i)] + gru3.hidden[static_cast<Eigen::Index>(i)];

    bottleneckConv.process(bottleneckInput.data());
    for (size_t k = 0; k < bottleneck.size(); ++k)
        bottleneck[k] = EQMath::sigmoid(bottleneckConv.output(0, static_cast<Eigen::Index>(k)));

    reshape.process(bottleneck.data());
    decoder1.process(reshape.outputPointers.data(), true);
    upsample1.process(decoder1.outputPointers.data());
    decoder2.process(upsample1.outputPointers.data(), true);
    upsample2.process(decoder2.outputPointers.data());
    decoder3.process(upsample2.outputPointers.data(), true);
    upsample3.process(decoder3.outputPointers.data());
    decoder4.process(upsample3.outputPointers.data(), true);
    finalConv.process(decoder4.outputPointers.data(), false);

    for (size_t p = 0; p < logits.size(); ++p)
    {
        logits[p] = finalConv.outputs[p][0];
        bandOutputs[p] = EQMath::sigmoid(logits[p]);
    }
}

void EQGRU::reset()
{
    gru1.reset();
    gru2.reset();
    gru3.reset();
}
