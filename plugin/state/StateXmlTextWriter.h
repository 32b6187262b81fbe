#pragma once

#include "StateWriter.h"

#include <string>
#include <vector>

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

    // `expectedBytes` reserves the text up front (a previous document's size is a good guess).
    explicit StateXmlTextWriter (Layout, size_t expectedBytes = 0);

    void beginElement (const juce::Identifier& type) override;
    void endElement() override;

    void attribute (const juce::Identifier& name, int value) override;
    void attribute (const juce::Identifier& name, juce::int64 value) override;
    void attribute (const juce::Identifier& name, bool value) override;
    void attribute (const juce::Identifier& name, const juce::String& value) override;
    void fraction (const juce::Identifier& name, double value, double fallback) override;

    // The whole document, once every element has been closed.
    const std::string& finish();

private:
    struct OpenElement
    {
        const char* name = nullptr;
        size_t nameLength = 0;
        int indentation = 0;       // below 0 on a single line
        int lineLength = 0;        // attribute characters since the start tag's last line break
        bool hasChildren = false;
    };

    void newLine (int indentation);
    void beginAttribute (const juce::Identifier& name);
    void endAttribute();
    void appendEscaped (const juce::String&);

    template <typename Number>
    void appendNumber (Number);

    Layout layout;
    std::string text;
    std::vector<OpenElement> open;
    size_t attributeStart = 0;

    JUCE_DECLARE_NON_COPYABLE (StateXmlTextWriter)
};
