#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The renderer's input: a reader and the number of sample frames the file
// really holds. A WAV header may claim more than that (a stream's writer
// cannot know the size and writes 0xFFFFFFFF; a copy may be cut short); the
// input then ends where the file's data ends, with a warning.
//
// PCM samples of any depth up to 32 bits in whole-byte containers are read
// (12 bits in 2 bytes, 20 in 3; in WAV files also 24 in 4); encodings it
// cannot read (A-law, ADPCM, 64-bit float, compressed AIFF-C, ...), other
// depths, sample rates under 1 kHz and files that cannot be opened are errors
// that say why.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;
    int bitsPerSample = 0; // the samples' own depth, which may be less than the reader's container
    juce::String warning;
    juce::String error; // set when there is nothing to render
};

InputFile openInputFile(const juce::File& file, juce::AudioFormatManager& formats);
