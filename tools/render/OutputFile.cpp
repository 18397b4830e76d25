/*
 * Writes the render to a temporary file made by mkstemp beside the destination and renames it over
 * the destination only in commit(), so an interrupted render never replaces an existing file. The
 * nested Stream writes through the owner's descriptor, buffering in 64 KiB and reporting any
 * system error through the owner's fail(), which keeps only the first failure as error(). The
 * stream has to be flushed or destroyed before commit(), because commit() closes the descriptor
 * the stream writes to. The destructor closes the descriptor and unlinks a temporary file that was
 * never committed.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class OutputFile::Stream : public juce::OutputStream
{
public:
    // Reserving the whole buffer up front means appends up to bufferSize never reallocate.
    explicit Stream(OutputFile& fileToUse) : file(fileToUse) { buffer.reserve(bufferSize); }

    // What is still buffered goes to the file; a failure is the file's error.
    ~Stream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    juce::int64 getPosition() override { return position; }

    // Buffered bytes are written first so that they land at the old position, not at the new one.
    bool setPosition(juce::int64 newPosition) override
    {
        if (! flushBuffer())
            return false;
        if (::lseek(file.descriptor, static_cast<off_t>(newPosition), SEEK_SET) < 0)
        {
            file.fail(systemReason(errno));
            return false;
        }
        position = newPosition;
        return true;
    }

    // Three cases: data that would overflow the buffer flushes it first; blocks of bufferSize or
    // more then go straight to the file, with the buffer already empty so order is kept; smaller
    // ones are appended. Example: 60000 bytes buffered plus a 10000-byte write exceeds 65536, so
    // the 60000 are written and the 10000 buffered.
    bool write(const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*>(data);
        if (buffer.size() + numBytes > bufferSize && ! flushBuffer())
            return false;
        if (numBytes >= bufferSize && ! writeAll(bytes, numBytes))
            return false;
        if (numBytes < bufferSize)
            buffer.insert(buffer.end(), bytes, bytes + numBytes);
        // The position counts buffered bytes too, so it is where the next byte will end up, not
        // how much the file holds yet.
        position += static_cast<juce::int64>(numBytes);
        return true;
    }

private:
    static constexpr size_t bufferSize = 1 << 16;

    bool flushBuffer()
    {
        // The buffer is cleared even when the write failed, so lost bytes are never retried; the
        // failure stays in the owner's error().
        const bool written = writeAll(buffer.data(), buffer.size());
        buffer.clear();
        return written;
    }

    // Repeats short writes until the system takes every byte or gives a
    // reason (a full disk reports itself only on the write after a short one).
    bool writeAll(const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write(file.descriptor, bytes, numBytes);
            // A write interrupted by a signal before it took any byte is simply tried again.
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
            {
                file.fail(systemReason(errno));
                return false;
            }
            // A short write advances past the bytes taken and loops for the rest.
            bytes += written;
            numBytes -= static_cast<size_t>(written);
        }
        return true;
    }

    OutputFile& file;
    std::vector<char> buffer;
    juce::int64 position = 0;
};

namespace
{
// The file a path names, through symbolic links, so that a link keeps
// pointing where it did.
juce::File resolveLinks(const juce::File& file)
{
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and keeps a missing tail
    // as given; when it fails, the path is used unchanged.
    const auto resolved = std::filesystem::weakly_canonical(file.getFullPathName().toStdString(), error);
    return error ? file : juce::File(juce::String(resolved.string()));
}

mode_t newFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once; a mask of
    // 022 gives mode 0644.
    const auto mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Makes a rename in the folder survive a crash; a folder that cannot be
// synced (some network file systems) leaves the rename to the system.
void syncFolder(const juce::File& folder)
{
    // Any failure to open or sync the folder is ignored; the rename has already happened.
    const int descriptor = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}
} // namespace

juce::String systemReason(int errorNumber)
{
    const juce::String text(std::strerror(errorNumber));
    // Only the first character is lowered: "Permission denied" becomes "permission denied".
    return text.substring(0, 1).toLowerCase() + text.substring(1);
}

OutputFile::OutputFile(const juce::File& target) : destination(resolveLinks(target))
{
    destinationExisted = destination.existsAsFile();
    // The temporary file sits in the destination's folder so the later rename stays on one file
    // system; mkstemp writes the real name over the XXXXXX in path.
    auto path = (destination.getFullPathName() + ".render-XXXXXX").toStdString();
    descriptor = ::mkstemp(path.data());
    if (descriptor < 0)
    {
        fail(systemReason(errno));
        return;
    }
    temporary = juce::File(juce::String(path));
}

OutputFile::~OutputFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
    // temporary is still the default File when mkstemp failed, so nothing is unlinked then.
    if (! committed && temporary != juce::File())
        ::unlink(temporary.getFullPathName().toRawUTF8());
}

juce::String OutputFile::error() const
{
    return failure;
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<Stream>(*this);
}

bool OutputFile::commit()
{
    // A write that failed earlier makes the temporary file incomplete, so it is never renamed.
    if (failure.isNotEmpty())
        return false;

    struct stat replaced
    {};
    // The replaced file's permission bits, including set-id and sticky bits, are kept; mkstemp
    // makes the file 0600, so without fchmod a new output would be private.
    const auto mode = destinationExisted && ::stat(destination.getFullPathName().toRawUTF8(), &replaced) == 0
                          ? static_cast<mode_t>(replaced.st_mode & 07777)
                          : newFileMode();
    // Syncing before the rename means the destination never names a file whose data is not yet on
    // the disk.
    if (::fsync(descriptor) != 0 || ::fchmod(descriptor, mode) != 0)
    {
        fail(systemReason(errno));
        return false;
    }
    const int closed = ::close(descriptor);
    // The descriptor is forgotten before the result is checked, so the destructor never closes it
    // a second time.
    descriptor = -1;
    if (closed != 0
        || ::rename(temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        fail(systemReason(errno));
        return false;
    }
    // A failed folder sync does not make the commit fail.
    committed = true;
    syncFolder(destination.getParentDirectory());
    return true;
}

juce::String OutputFile::destinationUnchanged() const
{
    return destinationExisted ? "; \"" + destination.getFullPathName() + "\" is left as it was" : juce::String();
}

void OutputFile::fail(const juce::String& reason)
{
    // Later failures, such as the stream's destructor flushing after a failed write, do not
    // overwrite the first reason.
    if (failure.isEmpty())
        failure = "cannot write \"" + destination.getFullPathName() + "\": " + reason + destinationUnchanged();
}
