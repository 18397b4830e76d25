// The built-in spectral-correction model on a voice. Skipped while the seeded
// test model is built in (its estimates mean nothing).

#include "auto_eq/EQWeightTexts.h"
#include "test_auto_eq_support.h"
#include "test_example_audio.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
bool trainedModelIsBuiltIn()
{
    const auto testModel = nr_test::readFloats(ORVALIS2_TEST_MODEL_DIR "/eq_test_model.f32");
    const std::vector<float> firstTensor(testModel.begin(), testModel.begin() + 24);
    return eqWeightTexts().front() != nr_test::encodeBase64(firstTensor);
}

std::vector<float> exampleVoice()
{
    const auto example = example_audio::read();
    if (example.samples.getNumSamples() == 0 || example.sampleRate != 48000.0)
        throw std::runtime_error("the 48 kHz example is missing");
    const float* samples = example.samples.getReadPointer(0);
    return { samples, samples + example.samples.getNumSamples() };
}

// The voice through a low shelf at 150 Hz: the bass that a close microphone
// adds (gain above 0 dB) or a small one lacks (below).
std::vector<float> lowShelved(std::vector<float> voice, float gainDb)
{
    auto shelf = juce::dsp::IIR::Coefficients<float>::makeLowShelf(48000.0, 150.0f, 0.707f,
                                                                   juce::Decibels::decibelsToGain(gainDb));
    juce::dsp::IIR::Filter<float> filter(shelf);
    for (float& x : voice)
        x = filter.processSample(x);
    return voice;
}

// The level in dB at 120 Hz relative to 1 kHz of the three bands the model
// chose, after the whole voice with every frame taken as speech.
float lowEndAfterEstimate(std::vector<float> voice)
{
    eq_test::Module module(eqGruWeightTexts(), eqParEstimatorWeightTexts());
    module.processor->prepare({ 48000.0, 512, 1 });
    module.context.speechProbability = 1.0f;
    std::vector<std::vector<float>> channels { std::move(voice) };
    module.run(channels, 512);
    std::vector<std::vector<float>> tail { std::vector<float>(512) };
    module.run(tail, 512); // installs the last estimate
    double low = 1.0, mid = 1.0;
    for (int band = 1; band <= 3; ++band)
    {
        low *= eq_test::magnitude(module.eq().getCoefficients(band), 120.0, 48000.0);
        mid *= eq_test::magnitude(module.eq().getCoefficients(band), 1000.0, 48000.0);
    }
    return static_cast<float>(20.0 * std::log10(low / mid));
}
} // namespace

TEST(EqTrainedModel, CutsTheLowEndByHowMuchBassTheVoiceHas)
{
    if (! trainedModelIsBuiltIn())
        GTEST_SKIP() << "the seeded test model is built in";

    // The cut is limited to 15 dB, so a voice with less bass than the example
    // shows the model's response where a boomier one could only saturate it.
    const auto voice = exampleVoice();
    const float plain = lowEndAfterEstimate(voice);
    const float thin = lowEndAfterEstimate(lowShelved(voice, -10.0f));
    EXPECT_TRUE(std::isfinite(plain) && std::isfinite(thin));
    EXPECT_GT(thin, plain + 3.0f) << "the thin voice's low end is lowered by " << -thin << " dB, the voice's by "
                                  << -plain << " dB";
}
