#pragma once

#include <string>
#include <string_view>

// Turns state text in the indented layout that `StateXmlTextWriter` writes (declaration, two-space
// indents, start tags wrapped after 60 characters, "\r\n" line ends) into its root element on one
// line, byte for byte what parsing the text and writing the element again with the single-line
// layout gives, without building the element.
//
// Only text in the writer's own form is taken: attribute values of the writer's plain characters
// and the entities it writes, no text content, comments or other markup. Anything else (which a
// parser may still read) is refused, so that the caller can take the general way.
//
// Threads: any; it keeps no state.
namespace IndentedStateText
{
    // The root element on one line into `flat` (replaced); false when the text is not in that form.
    bool flattenRoot (std::string_view text, std::string& flat);
}
