/*
 * Finds out from a model's two files why it could not be read. describe tests the description text
 * step by step, from parsing to the root element, then compares the extent weightBytesNeeded finds
 * in the element tree with the size of the weights file. The first failing check supplies the
 * message, so later checks can rely on earlier ones, such as a root that is not null.
 */
#include "ModelFileDiagnosis.h"

namespace StemSeparation
{
namespace ModelFileDiagnosis
{
namespace
{
    // A whole number of at most 18 digits, or -1.
    juce::int64 countOf (const juce::String& text)
    {
        // Below 10^18 the value fits 64 bits, and so does the sum of two of them, so offset + size
        // cannot overflow. A sign or space gives -1.
        if (text.isEmpty() || text.length() > 18 || ! text.containsOnly ("0123456789"))
            return -1;

        return text.getLargeIntValue();
    }
}

juce::int64 weightBytesNeeded (const juce::XmlElement& description)
{
    juce::int64 needed = 0;
    bool countable = true;

    // Depth first without recursion: a description may nest deeply.
    juce::Array<const juce::XmlElement*> pending { &description };

    while (! pending.isEmpty())
    {
        const auto* element = pending.removeAndReturn (pending.size() - 1);

        // Elements lacking either attribute are passed over. Offsets 0 and 100 with sizes 100 and
        // 50 give 150, in whatever order they come.
        if (element->hasTagName ("data") && element->hasAttribute ("offset") && element->hasAttribute ("size"))
        {
            const auto offset = countOf (element->getStringAttribute ("offset"));
            const auto size = countOf (element->getStringAttribute ("size"));

            if (offset < 0 || size < 0)
                countable = false;
            else
                needed = juce::jmax (needed, offset + size);
        }

        for (const auto* child : element->getChildIterator())
            pending.add (child);
    }

    return countable ? needed : -1;
}

juce::String describe (const juce::File& modelXmlFile, const juce::File& modelBinFile)
{
    const auto text = modelXmlFile.loadFileAsString();
    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();

    // The parser names no error for a text without any element.
    if (root == nullptr)
    {
        const auto parseError = document.getLastParseError().trim();
        return modelXmlFile.getFileName() + " is not XML" + (parseError.isEmpty() ? juce::String() : " (" + parseError + ")");
    }

    // The parser takes what it has of a document that stops short; a whole one ends with a tag.
    if (! text.trimEnd().endsWithChar ('>'))
        return modelXmlFile.getFileName() + " stops before its end: it is cut short";

    if (! root->hasTagName ("net"))
        return modelXmlFile.getFileName() + " is not a model description (its first element is <"
             + root->getTagName() + ">, not <net>)";

    const auto needed = weightBytesNeeded (*root);
    // getSize gives 0 for a missing file, which is then reported as holding 0 bytes.
    const auto held = modelBinFile.getSize();

    if (needed < 0)
        return modelXmlFile.getFileName() + " gives a weight position that is not a number";

    // A longer weights file passes; only missing bytes count.
    if (held < needed)
        return modelBinFile.getFileName() + " holds " + juce::String (held) + " bytes where "
             + modelXmlFile.getFileName() + " needs " + juce::String (needed)
             + ": it is cut short or belongs to another model";

    return {};
}
}
}
