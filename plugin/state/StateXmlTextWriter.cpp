#include "StateXmlTextWriter.h"

#include "StateTreeValues.h"

#include <array>
#include <charconv>
#include <cstring>

namespace
{
    constexpr int lineWrapLength = 60;
    constexpr const char* lineEnd = "\r\n";

    // The characters the framework writes as they are; every other one becomes an entity.
    constexpr std::array<bool, 128> makePlainCharacters()
    {
        std::array<bool, 128> plain {};

        for (int c = 'a'; c <= 'z'; ++c) plain[(size_t) c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) plain[(size_t) c] = true;
        for (int c = '0'; c <= '9'; ++c) plain[(size_t) c] = true;

        for (const char c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            plain[(size_t) c] = true;

        return plain;
    }

    constexpr auto plainCharacters = makePlainCharacters();
}

StateXmlTextWriter::StateXmlTextWriter (Layout l, size_t expectedBytes)
    : layout (l)
{
    text.reserve (expectedBytes + 256);
    open.reserve (8);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    text += layout == Layout::singleLine ? " " : "\r\n\r\n";
}

void StateXmlTextWriter::newLine (int indentation)
{
    text += lineEnd;
    text.append ((size_t) indentation, ' ');
}

void StateXmlTextWriter::beginElement (const juce::Identifier& type)
{
    auto indentation = layout == Layout::singleLine ? -1 : 0;

    if (! open.empty())
    {
        auto& parent = open.back();

        if (! parent.hasChildren)
            text += '>';

        parent.hasChildren = true;

        if (parent.indentation >= 0)
        {
            indentation = parent.indentation + 2;
            newLine (indentation);
        }
    }
    else if (indentation >= 0)
    {
        text.append ((size_t) indentation, ' ');
    }

    OpenElement element;
    element.name = type.getCharPointer().getAddress();
    element.nameLength = std::strlen (element.name);
    element.indentation = indentation;
    text += '<';
    text.append (element.name, element.nameLength);
    open.push_back (element);
}

void StateXmlTextWriter::endElement()
{
    jassert (! open.empty());
    const auto element = open.back();
    open.pop_back();

    if (! element.hasChildren)
    {
        text += "/>";
        return;
    }

    if (element.indentation >= 0)
        newLine (element.indentation);

    text += "</";
    text.append (element.name, element.nameLength);
    text += '>';
}

void StateXmlTextWriter::beginAttribute (const juce::Identifier& name)
{
    auto& element = open.back();
    // The framework writes every attribute into the start tag, before any child.
    jassert (! element.hasChildren);

    if (element.lineLength > lineWrapLength && element.indentation >= 0)
    {
        newLine (element.indentation + (int) element.nameLength + 1);
        element.lineLength = 0;
    }

    attributeStart = text.size();
    text += ' ';
    text += name.getCharPointer().getAddress();
    text += "=\"";
}

void StateXmlTextWriter::endAttribute()
{
    text += '"';
    open.back().lineLength += (int) (text.size() - attributeStart);
}

template <typename Number>
void StateXmlTextWriter::appendNumber (Number value)
{
    char digits[32];
    const auto result = std::to_chars (digits, digits + sizeof (digits), value);
    text.append (digits, (size_t) (result.ptr - digits));
}

void StateXmlTextWriter::attribute (const juce::Identifier& name, int value)
{
    beginAttribute (name);
    appendNumber (value);
    endAttribute();
}

void StateXmlTextWriter::attribute (const juce::Identifier& name, juce::int64 value)
{
    beginAttribute (name);
    appendNumber (value);
    endAttribute();
}

void StateXmlTextWriter::attribute (const juce::Identifier& name, bool value)
{
    beginAttribute (name);
    text += value ? '1' : '0';
    endAttribute();
}

void StateXmlTextWriter::attribute (const juce::Identifier& name, const juce::String& value)
{
    beginAttribute (name);
    appendEscaped (value);
    endAttribute();
}

void StateXmlTextWriter::fraction (const juce::Identifier& name, double value, double fallback)
{
    beginAttribute (name);
    appendNumber (StateTreeValues::finiteOr (value, fallback));
    endAttribute();
}

void StateXmlTextWriter::appendEscaped (const juce::String& value)
{
    const auto* p = value.toRawUTF8();

    while (*p != 0)
    {
        const auto* run = p;

        while (*p != 0 && (unsigned char) *p < 128 && plainCharacters[(size_t) *p])
            ++p;

        text.append (run, (size_t) (p - run));

        if (*p == 0)
            break;

        // Decoded as the framework decodes it, so a malformed sequence gives the same entity.
        juce::CharPointer_UTF8 character (p);
        const auto c = (juce::uint32) character.getAndAdvance();
        p = character.getAddress();

        if (c == 0)
            break;

        switch (c)
        {
            case '&': text += "&amp;"; break;
            case '"': text += "&quot;"; break;
            case '>': text += "&gt;"; break;
            case '<': text += "&lt;"; break;
            default:
                text += "&#";
                appendNumber ((int) c);
                text += ';';
                break;
        }
    }
}

const std::string& StateXmlTextWriter::finish()
{
    jassert (open.empty());

    if (layout == Layout::indented)
        text += lineEnd;

    return text;
}
