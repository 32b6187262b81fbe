#include "AtomicXmlFile.h"

#include <cerrno>
#include <cstring>

namespace
{
    // The framework's stream keeps only the system's text for its error; the number behind it,
    // among those a producer's disk gives, is found from that text.
    int errorNumberOf (const juce::Result& status)
    {
        for (const auto error : { ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM, EIO })
            if (status.getErrorMessage() == juce::String (std::strerror (error)))
                return error;

        return 0;
    }
}

namespace AtomicXmlFile
{
    Outcome write (const juce::XmlElement& document, const juce::File& target, int* errorNumber)
    {
        const auto fail = [errorNumber] (Outcome outcome, int error)
        {
            if (errorNumber != nullptr)
                *errorNumber = error;

            return outcome;
        };

        if (target.getFullPathName().isEmpty() || target.isDirectory())
            return fail (Outcome::writeFailed, EISDIR);

        juce::MemoryOutputStream text;
        document.writeTo (text, {});

        // Removed when it goes out of scope, whatever the outcome.
        const juce::TemporaryFile temporary (target);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return fail (Outcome::writeFailed, errorNumberOf (out.getStatus()));

            const auto accepted = out.write (text.getData(), text.getDataSize());
            out.flush();   // also syncs, so a full disk shows here and not after the rename

            // A write cut short without an error is a full disk (or a size limit) too.
            if (out.getStatus().failed())
                return fail (Outcome::writeFailed, errorNumberOf (out.getStatus()));

            if (! accepted)
                return fail (Outcome::writeFailed, ENOSPC);
        }

        // A short write (a full disk, a size limit) reports no error of its own.
        if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
            return fail (Outcome::writeFailed, ENOSPC);

        errno = 0;
        return temporary.overwriteTargetFileWithTemporary() ? Outcome::written : fail (Outcome::replaceFailed, errno);
    }
}
