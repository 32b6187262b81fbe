#pragma once

#include "StateWriter.h"

#include <array>
#include <string_view>
#include <vector>

namespace StateXmlCharacters
{
    // The characters the framework writes as they are; every other one becomes an entity.
    constexpr std::array<bool, 256> makePlain()
    {
        std::array<bool, 256> plain {};

        for (int c = 'a'; c <= 'z'; ++c) plain[(size_t) c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) plain[(size_t) c] = true;
        for (int c = '0'; c <= '9'; ++c) plain[(size_t) c] = true;

        for (const char c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            plain[(size_t) c] = true;

        return plain;
    }

    inline constexpr auto plain = makePlain();
}

// Writes the state straight to XML text, byte for byte what the framework's XML writer makes of
// the same tree (`XmlElement::writeTo`): the standard declaration, attribute values escaped the
// same way (every character outside its plain set as an entity), and either everything on one
// line, as the host blob packs it, or its default layout of two-space indents, start tags
// wrapped after 60 characters of attributes and "\r\n" line ends, as the snapshot keeps it.
//
// Threads: the thread that owns it.
class StateXmlTextWriter final : public StateWriter
{
public:
    enum class Layout
    {
        singleLine,
        indented
    };

    // Writes into `destination` from `offset` on (what lies before it is kept), so a caller that
    // frames the text does not copy it again.
    StateXmlTextWriter (Layout, juce::MemoryBlock& destination, size_t offset = 0);

    void beginElement (const juce::Identifier& type) override;
    void endElement() override;

    void attribute (const juce::Identifier& name, int value) override;
    void attribute (const juce::Identifier& name, juce::int64 value) override;
    void attribute (const juce::Identifier& name, bool value) override;
    void attribute (const juce::Identifier& name, const juce::String& value) override;
    void fraction (const juce::Identifier& name, double value, double fallback) override;

    // A whole element already written on one line (single-line layout only), as the next child.
    void rawElement (std::string_view singleLineText);

    // Whether the framework writes the character as it is, not as an entity.
    static bool isPlainCharacter (char c) noexcept { return StateXmlCharacters::plain[(unsigned char) c]; }

    enum class Room
    {
        cutToText,   // the destination ends where the text does
        keep         // the destination keeps the room it grew to, for the next text written into it
    };

    // Ends the document once every element has been closed and returns the text's size in bytes.
    // Call it once.
    size_t finish (Room room = Room::cutToText);

private:
    struct OpenElement
    {
        const char* name = nullptr;
        size_t nameLength = 0;
        int indentation = 0;       // below 0 on a single line
        int lineLength = 0;        // attribute characters since the start tag's last line break
        bool hasChildren = false;
    };

    // Room for `bytes` more at the end of the text; `used` moves on as they are written.
    char* space (size_t bytes);
    void append (const char* bytes, size_t count);
    void append (char);
    void appendSpaces (size_t count);
    void newLine (int indentation);
    void beginAttribute (const juce::Identifier& name);
    void endAttribute();
    void appendEscaped (const juce::String&);

    template <typename Number>
    void appendNumber (Number);

    Layout layout;
    juce::MemoryBlock& destination;   // its size is the room made so far
    size_t offset, used;              // where the text starts; where the next byte goes
    std::vector<OpenElement> open;
    size_t attributeStart = 0;

    JUCE_DECLARE_NON_COPYABLE (StateXmlTextWriter)
};
