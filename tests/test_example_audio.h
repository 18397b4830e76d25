#pragma once

// The bundled example recording (examples/noisy_speech.wav), for tests that run
// the plug-in's stages on real speech.

#include <juce_audio_formats/juce_audio_formats.h>

namespace example_audio
{
struct Recording
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// The example's first channel; no samples when the file cannot be read.
inline Recording read()
{
    juce::WavAudioFormat wav;
    const juce::File file(ORVALIS2_SOURCE_DIR "/examples/noisy_speech.wav");
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(file), true));
    Recording recording;
    if (reader == nullptr)
        return recording;
    recording.sampleRate = reader->sampleRate;
    recording.samples.setSize(1, static_cast<int>(reader->lengthInSamples));
    reader->read(&recording.samples, 0, recording.samples.getNumSamples(), 0, true, false);
    return recording;
}
} // namespace example_audio
