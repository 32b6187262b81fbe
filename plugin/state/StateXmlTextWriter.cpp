/*
 * Produces XML text in one forward pass, appending to a memory block that grows on demand. A start
 * tag is left unclosed until it is known what follows: the first child adds the '>', while an
 * element that ends without children gets "/>". The stack of open elements carries the name,
 * indentation and line length needed for wrapping and for the closing tag. Calls must nest
 * properly, with an element's attributes before its children, and finish comes last.
 */
#include "StateXmlTextWriter.h"

#include "StateTreeValues.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace
{
    constexpr int lineWrapLength = 60;
    constexpr const char* lineEnd = "\r\n";

}

StateXmlTextWriter::StateXmlTextWriter (Layout l, juce::MemoryBlock& block, size_t start)
    : layout (l), destination (block), offset (start), used (start)
{
    // A block kept from the last save already has the room.
    destination.ensureSize (offset + 4096);
    open.reserve (8);
    const std::string_view declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    append (declaration.data(), declaration.size());
    append (layout == Layout::singleLine ? " " : "\r\n\r\n", layout == Layout::singleLine ? 1 : 4);
}

// The returned pointer holds only until the next call, since growing can move the block.
char* StateXmlTextWriter::space (size_t bytes)
{
    // At least doubling the block keeps regrowth rare: 10 more bytes after a full 4096 make it
    // 8192.
    if (used + bytes > destination.getSize())
        destination.setSize (std::max (used + bytes, destination.getSize() * 2));

    return static_cast<char*> (destination.getData()) + used;
}

void StateXmlTextWriter::append (const char* bytes, size_t count)
{
    std::memcpy (space (count), bytes, count);
    used += count;
}

void StateXmlTextWriter::append (char c)
{
    *space (1) = c;
    ++used;
}

void StateXmlTextWriter::appendSpaces (size_t count)
{
    std::memset (space (count), ' ', count);
    used += count;
}

void StateXmlTextWriter::newLine (int indentation)
{
    append (lineEnd, 2);
    appendSpaces ((size_t) indentation);
}

// Closes the parent's start tag as beginElement would, but pushes nothing, so no endElement
// belongs to it.
void StateXmlTextWriter::rawElement (std::string_view singleLineText)
{
    jassert (layout == Layout::singleLine);

    if (! open.empty())
    {
        if (! open.back().hasChildren)
            append ('>');

        open.back().hasChildren = true;
    }

    append (singleLineText.data(), singleLineText.size());
}

void StateXmlTextWriter::beginElement (const juce::Identifier& type)
{
    // Children of an element at -1 stay at -1, which keeps the whole document on one line.
    auto indentation = layout == Layout::singleLine ? -1 : 0;

    if (! open.empty())
    {
        // This reference points into the vector, so it must not be used after the push_back below,
        // which may reallocate.
        auto& parent = open.back();

        if (! parent.hasChildren)
            append ('>');

        parent.hasChildren = true;

        if (parent.indentation >= 0)
        {
            indentation = parent.indentation + 2;
            newLine (indentation);
        }
    }
    else if (indentation >= 0)
    {
        appendSpaces ((size_t) indentation);
    }

    OpenElement element;
    // Only the pointer is kept, so the identifier's text has to stay alive until endElement writes
    // the closing tag.
    element.name = type.getCharPointer().getAddress();
    element.nameLength = std::strlen (element.name);
    element.indentation = indentation;
    append ('<');
    append (element.name, element.nameLength);
    open.push_back (element);
}

void StateXmlTextWriter::endElement()
{
    jassert (! open.empty());
    const auto element = open.back();
    open.pop_back();

    if (! element.hasChildren)
    {
        append ("/>", 2);
        return;
    }

    // The closing tag gets its own line only when children were written and the layout is
    // indented.
    if (element.indentation >= 0)
        newLine (element.indentation);

    append ("</", 2);
    append (element.name, element.nameLength);
    append ('>');
}

void StateXmlTextWriter::beginAttribute (const juce::Identifier& name)
{
    auto& element = open.back();
    // The framework writes every attribute into the start tag, before any child.
    jassert (! element.hasChildren);

    // The length is tested before an attribute is written, so a line may run past the limit. With
    // attributes of 8 characters such as id="12" and its leading space, eight make 64 and the
    // ninth starts a new line.
    if (element.lineLength > lineWrapLength && element.indentation >= 0)
    {
        // Lines up with the first attribute: for "Item" at indentation 2 this is 7 spaces, and the
        // attribute's own leading space makes 8.
        newLine (element.indentation + (int) element.nameLength + 1);
        element.lineLength = 0;
    }

    // Taken after a possible line break, so the indentation does not count towards the line
    // length.
    attributeStart = used;
    const auto* nameText = name.getCharPointer().getAddress();
    const auto nameLength = std::strlen (nameText);
    auto* out = space (nameLength + 3);
    out[0] = ' ';
    std::memcpy (out + 1, nameText, nameLength);
    out[nameLength + 1] = '=';
    out[nameLength + 2] = '"';
    used += nameLength + 3;
}

void StateXmlTextWriter::endAttribute()
{
    append ('"');
    open.back().lineLength += (int) (used - attributeStart);
}

template <typename Number>
void StateXmlTextWriter::appendNumber (Number value)
{
    // Room for the longest int64 (20 characters) and the longest shortest-form double (24).
    constexpr size_t longest = 32;
    auto* out = space (longest);
    used += (size_t) (std::to_chars (out, out + longest, value).ptr - out);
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
    append (value ? '1' : '0');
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
        // Plain characters are copied as a run; bytes outside ASCII are never plain, so they end
        // it and get decoded.
        const auto* run = p;

        while (*p != 0 && isPlainCharacter (*p))
            ++p;

        append (run, (size_t) (p - run));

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
            case '&': append ("&amp;", 5); break;
            case '"': append ("&quot;", 6); break;
            case '>': append ("&gt;", 4); break;
            case '<': append ("&lt;", 4); break;
            default:
                // The entity carries the decimal code point: a line feed becomes &#10; and U+00E9
                // becomes &#233;.
                append ("&#", 2);
                appendNumber ((int) c);
                append (';');
                break;
        }
    }
}

size_t StateXmlTextWriter::finish (Room room)
{
    jassert (open.empty());

    if (layout == Layout::indented)
        append (lineEnd, 2);

    if (room == Room::cutToText)
        destination.setSize (used);

    // Bytes before the offset are not counted, though cutToText keeps them in the block.
    return used - offset;
}
