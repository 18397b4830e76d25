#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The renderer's input: a reader and the number of sample frames the file
// really holds. A WAV header may claim more than that (a stream's writer
// cannot know the size and writes 0xFFFFFFFF; a copy may be cut short); the
// input then ends where the file's data ends, with a warning.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;
    juce::String warning;
    juce::String error; // set when there is nothing to render
};

InputFile openInputFile(const juce::File& file, juce::AudioFormatManager& formats);
