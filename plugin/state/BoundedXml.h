#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Outside XML (a host's blob, a project file) is measured before it is parsed: the framework's
// parser recurses once per nesting level and holds the whole document, so a hostile text could
// exhaust the stack or the memory. Our own documents nest seven levels deep and weigh a few
// megabytes; the bounds leave ample room above both.
//
// Threads: pure functions, any thread.
namespace BoundedXml
{
    constexpr std::size_t maxBytes = 64u * 1024u * 1024u;
    constexpr int maxDepth = 24;

    // The deepest element nesting of the text (comments, CDATA, processing instructions before the
    // root and quoted attribute values skipped); -1 as soon as it passes maxDepth, the text ends inside a markup construct
    // that could hide more nesting, or it holds a document type declaration or a processing
    // instruction inside an element.
    int measureDepth (const char* utf8, std::size_t size);

    // The parsed document; nothing when the text is larger or deeper than the bounds, not valid
    // UTF-8 or not XML.
    std::unique_ptr<juce::XmlElement> parse (const char* utf8, std::size_t size);

    // The root element's start tag alone (its name and attributes, no children), from the head of
    // a document: the declarations and comments before it skipped, nothing after its '>' parsed.
    // Nothing when the head holds no whole start tag, or the tag is not valid UTF-8 or holds a
    // reference our writer does not make.
    std::unique_ptr<juce::XmlElement> parseStartTag (const char* utf8, std::size_t size);

    // The parsed document of a file; nothing when it is missing, a folder, unreadable or out of bounds.
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);
}
