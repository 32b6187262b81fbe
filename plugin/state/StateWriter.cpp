/*
 * Builds section starts and copies of parsed XML out of the virtual calls alone, so both work with
 * whichever writer is behind them.
 */
#include "StateWriter.h"

void StateWriter::beginSection (const juce::Identifier& type, int version)
{
    static const juce::Identifier versionName ("version");
    beginElement (type);
    attribute (versionName, version);
}

void StateWriter::copyElement (const juce::XmlElement& element)
{
    beginElement (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        attribute (element.getAttributeName (i), element.getAttributeValue (i));

    // Children follow once the last attribute is out, because the text writer cannot reopen a
    // start tag.
    for (const auto* child : element.getChildIterator())
        copyElement (*child);

    endElement();
}
