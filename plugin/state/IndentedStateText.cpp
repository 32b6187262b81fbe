/*
 * Checks and copies state text in one pass: a cursor moves forward over the source while names,
 * quotes, values and brackets go to the output and the layout's white space is dropped. A loop in
 * `element` handles the tags and hands each start tag to the attribute and entity checks, which
 * share the cursor. The first thing outside the accepted form ends the pass with false, leaving
 * whatever was already copied in the output.
 */
#include "IndentedStateText.h"

#include "StateXmlTextWriter.h"

#include <optional>
#include <vector>

namespace
{
    // Compared byte for byte at the very start, so a byte order mark, a leading space or single
    // quotes already mean refusal.
    constexpr std::string_view declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    bool isSpace (char c) noexcept { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
    bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isNameCharacter (char c) noexcept { return isLetter (c) || isDigit (c) || c == '-' || c == '.'; }

    // Reads the text once, copying what the single-line layout keeps into `out`.
    class Flattener
    {
    public:
        Flattener (std::string_view source, std::string& destination) : text (source), out (destination) {}

        bool run()
        {
            if (text.substr (0, declaration.size()) != declaration)
                return false;

            at = declaration.size();
            skipSpace();

            if (! element())
                return false;

            skipSpace();
            return at == text.size();
        }

    private:
        bool atEnd() const noexcept { return at >= text.size(); }
        // The '\0' at the end matches none of the characters the callers look for, so their tests
        // and loops stop there without an end check of their own.
        char peek() const noexcept { return atEnd() ? '\0' : text[at]; }

        // Whether any white space was skipped.
        bool skipSpace() noexcept
        {
            const auto start = at;

            while (! atEnd() && isSpace (text[at]))
                ++at;

            return at != start;
        }

        // Empty, with the cursor unmoved, when no name starts here. The result is a view into the
        // source, which has to stay unchanged while `element` keeps such views.
        std::string_view name() noexcept
        {
            const auto start = at;

            if (! isLetter (peek()))
                return {};

            while (isNameCharacter (peek()))
                ++at;

            return text.substr (start, at - start);
        }

        // One element and everything in it, iteratively so that depth costs no stack.
        bool element()
        {
            // Names of the elements still waiting for their end tag, innermost last. For <A><B
            // x="1"/></A>, A is pushed, B is copied but never pushed, and </A> pops A, which ends
            // the loop.
            std::vector<std::string_view> open;

            do
            {
                if (peek() != '<')
                    return false;

                ++at;

                if (peek() == '/')
                {
                    ++at;

                    // The order matters: `back` needs a non-empty stack, and `name` moves the
                    // cursor onto the character that must be '>'. A space before that '>' is
                    // refused.
                    if (open.empty() || name() != open.back() || peek() != '>')
                        return false;

                    ++at;
                    out.append ("</").append (open.back()).push_back ('>');
                    open.pop_back();
                }
                else
                {
                    const auto type = name();

                    if (type.empty())
                        return false;

                    out.push_back ('<');
                    out.append (type);
                    const auto closed = startTagRest();

                    if (! closed.has_value())
                        return false;

                    if (! *closed)
                        open.push_back (type);
                }

                // Only space inside an open element is dropped here; what follows the root is left
                // to `run`. Text content then shows up as something other than '<' and is refused
                // on the next round.
                if (! open.empty())
                    skipSpace();
            }
            while (! open.empty());

            return true;
        }

        // The attributes and the end of a start tag: true when it closed the element ("/>"),
        // false when children follow (">"), nothing when the tag is not in the writer's form.
        std::optional<bool> startTagRest()
        {
            for (;;)
            {
                const auto spaced = skipSpace();

                if (peek() == '/')
                {
                    if (text.substr (at, 2) != "/>")
                        return std::nullopt;

                    at += 2;
                    out.append ("/>");
                    return true;
                }

                if (peek() == '>')
                {
                    ++at;
                    out.push_back ('>');
                    return false;
                }

                // An attribute needs white space before it, so a="1"b="2" is refused. A line break
                // with its indent counts as that space and comes out as the single space
                // `attribute` writes.
                if (! spaced || ! attribute())
                    return std::nullopt;
            }
        }

        bool attribute()
        {
            const auto attributeName = name();

            if (attributeName.empty() || text.substr (at, 2) != "=\"")
                return false;

            at += 2;
            out.push_back (' ');
            out.append (attributeName);
            out.append ("=\"");
            const auto start = at;

            while (! atEnd() && text[at] != '"')
            {
                if (text[at] == '&')
                {
                    if (! entity())
                        return false;
                }
                else if (StateXmlTextWriter::isPlainCharacter (text[at]))
                {
                    ++at;
                }
                else
                {
                    return false;
                }
            }

            if (atEnd())
                return false;

            ++at;
            // The value is copied as it stands, entities undecoded, together with its closing
            // quote, because the cursor has already passed it.
            out.append (text.substr (start, at - start));
            return true;
        }

        // An entity the writer writes for the character it stands for: a named one for the four
        // it names, a decimal one without leading zeros for any other character outside its plain set.
        bool entity() noexcept
        {
            for (const std::string_view named : { "&amp;", "&quot;", "&gt;", "&lt;" })
            {
                if (text.substr (at, named.size()) == named)
                {
                    at += named.size();
                    return true;
                }
            }

            // The first digit must be 1 to 9, which refuses hexadecimal forms such as &#x41; as
            // well as &#0; and &#065;.
            if (text.substr (at, 2) != "&#" || ! isDigit (text.size() > at + 2 ? text[at + 2] : '\0') || text[at + 2] == '0')
                return false;

            at += 2;
            unsigned int code = 0;

            // Stopping once the code passes 0x10ffff keeps it at 11141119 or less, so a long run
            // of digits cannot overflow.
            while (isDigit (peek()) && code <= 0x10ffff)
                code = code * 10 + (unsigned int) (text[at++] - '0');

            if (peek() != ';' || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            ++at;
            const auto named = code == '&' || code == '"' || code == '<' || code == '>';
            // &#38; is refused since the writer uses &amp; for it, while &#233; is accepted.
            // Testing for 128 first means that only ASCII codes are cast to char.
            return ! named && (code >= 128 || ! StateXmlTextWriter::isPlainCharacter ((char) code));
        }

        std::string_view text;
        std::string& out;
        size_t at = 0;
    };
}

namespace IndentedStateText
{
    bool flattenRoot (std::string_view text, std::string& flat)
    {
        // `text` must not view the bytes of `flat`, which are cleared here. The output is never
        // longer than the source, so this one reservation is enough.
        flat.clear();
        flat.reserve (text.size());
        return Flattener (text, flat).run();
    }
}
