#include "BoundedXml.h"

#include <cstring>

namespace
{
    // The position after `terminator`, searched from `from`; `size` when it never comes.
    std::size_t skipPast (const char* text, std::size_t size, std::size_t from, const char* terminator)
    {
        const auto length = std::strlen (terminator);

        for (auto i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, terminator, length) == 0)
                return i + length;

        return size;
    }

    bool startsWith (const char* text, std::size_t size, std::size_t at, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
    }
}

namespace BoundedXml
{
    int measureDepth (const char* text, std::size_t size)
    {
        int depth = 0, deepest = 0;
        std::size_t i = 0;

        while (i < size)
        {
            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (text, size, i, "<!--"))       { i = skipPast (text, size, i + 4, "-->"); continue; }
            if (startsWith (text, size, i, "<![CDATA["))  { i = skipPast (text, size, i + 9, "]]>"); continue; }
            if (startsWith (text, size, i, "<?"))         { i = skipPast (text, size, i + 2, "?>"); continue; }
            if (startsWith (text, size, i, "<!"))         { i = skipPast (text, size, i + 2, ">"); continue; }

            const auto closing = startsWith (text, size, i, "</");
            char quote = 0;
            auto j = i + 1;

            // The tag's end: a '>' outside quotes.
            for (; j < size; ++j)
            {
                if (quote != 0)          { if (text[j] == quote) quote = 0; }
                else if (text[j] == '"' || text[j] == '\'') quote = text[j];
                else if (text[j] == '>') break;
            }

            if (j >= size)
                return -1;

            if (closing)
                depth = juce::jmax (0, depth - 1);
            else if (text[j - 1] != '/')
                deepest = juce::jmax (deepest, ++depth);
            else
                deepest = juce::jmax (deepest, depth + 1);

            if (deepest > maxDepth)
                return -1;

            i = j + 1;
        }

        return deepest;
    }

    std::unique_ptr<juce::XmlElement> parse (const char* text, std::size_t size)
    {
        // The framework keeps invalid UTF-8 inside its strings, where its decoder reads a stray
        // continuation byte as the ASCII character of its low bits and then steps back past it:
        // tokenising such a text cuts a string of negative length.
        if (text == nullptr || size == 0 || size > maxBytes || measureDepth (text, size) < 0
            || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    }

    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
            return nullptr;

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            return nullptr;

        return parse (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
}
