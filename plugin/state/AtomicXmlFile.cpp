#include "AtomicXmlFile.h"

namespace AtomicXmlFile
{
    Outcome write (const juce::XmlElement& document, const juce::File& target)
    {
        if (target.getFullPathName().isEmpty() || target.isDirectory())
            return Outcome::writeFailed;

        juce::MemoryOutputStream text;
        document.writeTo (text, {});

        // Removed when it goes out of scope, whatever the outcome.
        const juce::TemporaryFile temporary (target);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return Outcome::writeFailed;

            const auto accepted = out.write (text.getData(), text.getDataSize());
            out.flush();   // also syncs, so a full disk shows here and not after the rename

            if (! accepted || out.getStatus().failed())
                return Outcome::writeFailed;
        }

        // A short write (a full disk, a size limit) reports no error of its own.
        if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
            return Outcome::writeFailed;

        return temporary.overwriteTargetFileWithTemporary() ? Outcome::written : Outcome::replaceFailed;
    }
}
