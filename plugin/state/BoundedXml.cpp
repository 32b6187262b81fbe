#include "BoundedXml.h"

#include <cstring>
#include <initializer_list>

namespace
{
    // The position of `needle`, searched from `from`; `size` when it never comes.
    std::size_t find (const char* text, std::size_t size, std::size_t from, const char* needle)
    {
        const auto length = std::strlen (needle);

        for (auto i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, needle, length) == 0)
                return i;

        return size;
    }

    // The position after `terminator`, searched from `from`; `size` when it never comes.
    std::size_t skipPast (const char* text, std::size_t size, std::size_t from, const char* terminator)
    {
        const auto at = find (text, size, from, terminator);
        return at < size ? at + std::strlen (terminator) : size;
    }

    bool startsWith (const char* text, std::size_t size, std::size_t at, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
    }

    // Where the root element's start tag begins: past the declarations and comments before it.
    std::size_t rootStart (const char* text, std::size_t size)
    {
        auto root = find (text, size, 0, "<");

        while (startsWith (text, size, root, "<?") || startsWith (text, size, root, "<!--"))
        {
            root = text[root + 1] == '?' ? skipPast (text, size, root + 2, "?>") : skipPast (text, size, root + 4, "-->");
            root = find (text, size, root, "<");
        }

        return root;
    }

    // The position of the '>' that ends the tag starting at `at` (the first outside quotes);
    // `size` when the text ends first.
    std::size_t tagEnd (const char* text, std::size_t size, std::size_t at)
    {
        char quote = 0;
        auto j = at + 1;

        for (; j < size; ++j)
        {
            if (quote != 0)          { if (text[j] == quote) quote = 0; }
            else if (text[j] == '"' || text[j] == '\'') quote = text[j];
            else if (text[j] == '>') break;
        }

        return j;
    }

    // Processing instructions stand only before the root element. Past its start the framework's
    // parser steps over one and back again for ever when text follows it, also where it takes a
    // broken attribute for content; so any "<?" there, even inside quotes, is refused.
    bool instructionsOnlyBeforeTheRoot (const char* text, std::size_t size)
    {
        return find (text, size, rootStart (text, size), "<?") == size;
    }

    // The length of the whole character reference at `at` ("&#", then 1-12 decimal or 1-8
    // hexadecimal digits, then ';'), 0 when it is not whole. The framework's parser steps one
    // character past a hexadecimal reference that stops early, and at the text's end that step takes
    // it past the terminator and out of the string.
    std::size_t characterReferenceLength (const char* text, std::size_t size, std::size_t at)
    {
        auto i = at + 2;
        const auto hex = i < size && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const auto digitsStart = i;

        while (i < size && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]) >= 0
                                : juce::CharacterFunctions::isDigit (text[i])))
            ++i;

        const auto digits = i - digitsStart;

        if (digits == 0 || digits > (hex ? 8u : 12u) || i >= size || text[i] != ';')
            return 0;

        return i + 1 - at;
    }

    // The length of the reference at `at`, 0 when it is none our writer makes: one of the five
    // predefined entities or a whole character reference.
    std::size_t referenceLength (const char* text, std::size_t size, std::size_t at)
    {
        if (startsWith (text, size, at, "&#"))
            return characterReferenceLength (text, size, at);

        for (const auto* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith (text, size, at, entity))
                return std::strlen (entity);

        return 0;
    }

    // Every '&' must open a reference our writer makes. The framework looks any other name up in a
    // document type, and one it does not find it parses as markup when it starts with '<': so
    // "&<b>&#x12;" hands it a character reference cut short by the ';' that ends the name.
    bool referencesAreWhole (const char* text, std::size_t size)
    {
        for (auto at = find (text, size, 0, "&"); at < size;)
        {
            const auto length = referenceLength (text, size, at);

            if (length == 0)
                return false;

            at = find (text, size, at + length, "&");
        }

        return true;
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

            // A document type's entities are expanded into elements this count never sees; none
            // of our documents declares one.
            if (startsWith (text, size, i, "<!"))
                return -1;

            const auto closing = startsWith (text, size, i, "</");
            const auto j = tagEnd (text, size, i);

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
            || ! juce::CharPointer_UTF8::isValidString (text, (int) size) || ! instructionsOnlyBeforeTheRoot (text, size)
            || ! referencesAreWhole (text, size))
            return nullptr;

        return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    }

    std::unique_ptr<juce::XmlElement> parseStartTag (const char* text, std::size_t size)
    {
        if (text == nullptr)
            return nullptr;

        const auto root = rootStart (text, size);

        if (root >= size || startsWith (text, size, root, "<!"))
            return nullptr;

        const auto end = tagEnd (text, size, root);

        if (end >= size)
            return nullptr;

        // Only the text up to the tag's '>' reaches the parser: a character or reference cut by
        // the head's end further on cannot matter.
        const auto tagSize = end + 1;

        if (! juce::CharPointer_UTF8::isValidString (text, (int) tagSize) || ! referencesAreWhole (text, tagSize))
            return nullptr;

        juce::XmlDocument document (juce::String::fromUTF8 (text, (int) tagSize));
        return document.getDocumentElement (true);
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
