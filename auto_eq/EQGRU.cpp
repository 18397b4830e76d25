/*
 * Implements the recurrent spectral-correction network. Construction reads the weight texts, in a
 * fixed order, into the layers. process runs one frame through the encoder convolutions, the three
 * recurrent units and the decoder. reset and prepareNextFrame touch only the recurrent units.
 * Every layer's output is a member, so each process call overwrites the previous frame's
 * bandOutputs, logits and bottleneck.
 */
#include "auto_eq/EQGRU.h"

#include "auto_eq/EQWeightTexts.h"
#include "neural/Activations.h"
#include "neural/WeightTextReader.h"

#include <algorithm>

EQGRU::EQGRU() : EQGRU(eqGruWeightTexts())
{
}

EQGRU::EQGRU(std::span<const std::string_view> weightTexts)
{
    // The reader consumes texts in call order, so these loads must stay in the order the texts are
    // stored.
    Neural::WeightTextReader reader(weightTexts, weightTextCount);
    reader.load(encoder1.conv);
    reader.load(encoder2.conv);
    reader.load(encoder3.conv);
    reader.load(encoder4.conv);
    reader.load(bottleneckConv);
    reader.load(decoder1.conv);
    reader.load(decoder2.conv);
    reader.load(decoder3.conv);
    reader.load(decoder4.conv);
    reader.load(finalConv.conv);
    reader.load(gru1);
    reader.load(gru2);
    reader.load(gru3);
}

void EQGRU::process(const float* melFeatures, const float* conditioning)
{
    expand.process(melFeatures);
    encoder1.process(expand.outputPointers.data(), Neural::Activation::leakyRelu);
    encoder2.process(encoder1.outputPointers.data(), Neural::Activation::leakyRelu);
    encoder3.process(encoder2.outputPointers.data(), Neural::Activation::leakyRelu);
    encoder4.process(encoder3.outputPointers.data(), Neural::Activation::leakyRelu);

    // encoder4 leaves 32 positions of 4 channels each. They are flattened position by position, so
    // position p fills encoded[4p .. 4p + 3].
    for (size_t p = 0; p < encoder4.outputs.size(); ++p)
        std::copy(encoder4.outputs[p].begin(), encoder4.outputs[p].end(),
                  encoded.begin() + static_cast<std::ptrdiff_t>(4 * p));

    std::copy(encoded.begin(), encoded.end(), gru1Input.begin());
    // gru1 sees the 128 encoded values followed by the 4 conditioning values at indices 128 ..
    // 131.
    std::copy_n(conditioning, conditioningSize, gru1Input.begin() + bands);
    gru1.process(gru1Input.data());
    gru2.process(gru1.hidden.data());
    // gru3 receives the sum of gru1's and gru2's hidden states. The bottleneck below receives
    // gru2's plus gru3's, so gru2's state feeds both.
    for (size_t i = 0; i < gru3Input.size(); ++i)
        gru3Input[i] = gru1.hidden[static_cast<Eigen::Index>(i)] + gru2.hidden[static_cast<Eigen::Index>(i)];
    gru3.process(gru3Input.data());
    for (size_t i = 0; i < bottleneckInput.size(); ++i)
        bottleneckInput[i] = gru2.hidden[static_cast<Eigen::Index>(i)] + gru3.hidden[static_cast<Eigen::Index>(i)];

    bottleneckConv.process(bottleneckInput.data());
    for (size_t k = 0; k < bottleneck.size(); ++k)
        bottleneck[k] = Neural::sigmoid(bottleneckConv.output(0, static_cast<Eigen::Index>(k)));

    // The 128 codes become 16 positions of 8 channels; the three up-samplings then double the
    // positions, 16 → 32 → 64 → 128.
    reshape.process(bottleneck.data());
    decoder1.process(reshape.outputPointers.data(), Neural::Activation::leakyRelu);
    upsample1.process(decoder1.outputPointers.data());
    decoder2.process(upsample1.outputPointers.data(), Neural::Activation::leakyRelu);
    upsample2.process(decoder2.outputPointers.data());
    decoder3.process(upsample2.outputPointers.data(), Neural::Activation::leakyRelu);
    upsample3.process(decoder3.outputPointers.data());
    decoder4.process(upsample3.outputPointers.data(), Neural::Activation::leakyRelu);
    finalConv.process(decoder4.outputPointers.data(), Neural::Activation::none);

    for (size_t p = 0; p < logits.size(); ++p)
    {
        // finalConv has a single output channel, so index 0 at position p is band p's logit.
        logits[p] = finalConv.outputs[p][0];
        bandOutputs[p] = Neural::sigmoid(logits[p]);
    }
}

void EQGRU::reset()
{
    gru1.reset();
    gru2.reset();
    gru3.reset();
}

void EQGRU::prepareNextFrame()
{
    // Each unit precomputes only its own share from its current hidden state.
    gru1.prepareNextStep();
    gru2.prepareNextStep();
    gru3.prepareNextStep();
}
