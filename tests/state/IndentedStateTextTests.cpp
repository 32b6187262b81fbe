#include "SessionStateSupport.h"

#include "state/HostStateBlob.h"
#include "state/IndentedStateText.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// What parsing the text and writing its root on one line gives; empty when it does not parse.
std::string parsedOnOneLine (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString() : std::string();
}

std::string flattened (const juce::String& text, bool& taken)
{
    std::string flat = "left from before";
    taken = IndentedStateText::flattenRoot ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }, flat);
    return flat;
}

// The blob the general way builds: the text parsed and its element copied.
juce::MemoryBlock blobThroughParse (const juce::String& text)
{
    juce::MemoryBlock blob;
    const auto root = juce::parseXML ("<PLUGINSTATE version=\"1\"><ParameterState version=\"1\"/></PLUGINSTATE>");
    root->addChildElement (juce::parseXML (text).release());
    juce::AudioProcessor::copyXmlToBinary (*root, blob);
    return blob;
}
}

// The writer's own snapshots are taken and come out as their parse written on one line.
TEST (IndentedStateText, TheWritersSnapshotsFlattenAsTheirParseDoes)
{
    for (const int seed : { 0, 1, 77 })
    {
        SCOPED_TRACE (seed);
        const auto session = SessionStateSupport::makeDefaultSession();

        if (seed != 0)
            SessionStateSupport::randomise (*session, (uint32_t) seed);

        session->presetName.set (juce::String::fromUTF8 ("tab\there \"q\" <a> & caf\xc3\xa9 \xf0\x9f\x8e\xb9 ") + juce::String::repeatedString ("long ", 20));
        const auto text = HostStateBlob::snapshotText (*session);
        bool taken = false;
        const auto flat = flattened (text, taken);
        EXPECT_TRUE (taken);
        EXPECT_EQ (flat, parsedOnOneLine (text));
    }
}

// Text in another form is refused, whether or not the parser reads it; the blob then takes the
// general way and equals what the framework writes of the parse, or is refused when nothing parses.
TEST (IndentedStateText, OtherTextIsRefusedAndTheBlobTakesTheGeneralWay)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool parses;
    };

    const Case cases[] = {
        { "no declaration", "<A b=\"1\"/>", true },
        { "a comment", header + "<A>\r\n  <!-- note -->\r\n  <B/>\r\n</A>\r\n", true },
        { "a plain character as an entity", header + "<A b=\"&#65;\"/>\r\n", true },
        { "an entity with a leading zero", header + "<A b=\"&#0233;\"/>\r\n", true },
        { "an ampersand by number", header + "<A b=\"&#38;\"/>\r\n", true },
        { "single quotes", header + "<A b='1'/>\r\n", true },
        { "space around the equals sign", header + "<A b = \"1\"/>\r\n", true },
        { "a raw character beyond ASCII", header + juce::String::fromUTF8 ("<A b=\"caf\xc3\xa9\"/>\r\n"), true },
        { "a raw line end in a value", header + "<A b=\"x\ny\"/>\r\n", true },
        { "the wrong end tag (the parser lets it pass)", header + "<A>\r\n  <B/>\r\n</C>\r\n", true },
        { "cut short", header + "<A>\r\n  <B c=\"1\"", false },
        { "an unknown entity (the parser lets it pass)", header + "<A b=\"&nbsp;\"/>\r\n", true },
        { "no root", header + "\r\n", false },
        { "a second root", header + "<A/>\r\n<B/>\r\n", true },
        { "empty", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool taken = true;
        flattened (c.text, taken);
        EXPECT_FALSE (taken);

        juce::MemoryBlock blob ("untouched", 9);
        const auto written = HostStateBlob::writeFromSnapshot (c.text, blob);
        EXPECT_EQ (written, c.parses);

        if (c.parses)
            EXPECT_TRUE (blob == blobThroughParse (c.text));
        else
            EXPECT_TRUE (blob == juce::MemoryBlock ("untouched", 9));
    }
}
