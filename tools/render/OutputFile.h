#pragma once

#include <juce_core/juce_core.h>

// The renderer's output file. The audio goes to a temporary file in the
// destination's folder (named like "out.wav.render-Ab12Cd"), which is renamed
// over the destination only once it is complete and flushed to the disk: a
// render that fails or stops leaves an existing file as it was, and the
// temporary file is removed. A destination that is a symbolic link keeps the
// link; the file it points to is replaced.
class OutputFile
{
public:
    // Makes the temporary file; error() says why when it cannot.
    explicit OutputFile(const juce::File& destination);
    // Removes the temporary file unless it was committed.
    ~OutputFile();

    // Why the temporary file could not be made, a write failed or the
    // commit failed, naming the destination and the system's reason; empty
    // while all is well. It ends by saying that an existing destination is
    // unchanged.
    juce::String error() const;

    // A buffered stream on the temporary file, for a writer to own; it must
    // go before this object. Every write reaches the system whole or fails,
    // and the first failure is kept as error().
    std::unique_ptr<juce::OutputStream> createStream();

    // Flushes the temporary file to the disk, gives it the permissions a new
    // file gets (or those of the file it replaces) and renames it over the
    // destination. False, with error() set, when any step fails.
    bool commit();

    // What an interrupted or failed render leaves at the destination, for
    // messages: "; \"path\" is left as it was" when a file was there.
    juce::String destinationUnchanged() const;

private:
    class Stream;

    void fail(const juce::String& reason);

    juce::File destination;
    bool destinationExisted = false;
    juce::File temporary;
    int descriptor = -1;
    juce::String failure;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE(OutputFile)
};

// The system's text for an error number, starting lower-case to read as part
// of a message: "no space left on device", "permission denied".
juce::String systemReason(int errorNumber);
