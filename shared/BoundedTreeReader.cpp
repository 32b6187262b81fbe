/*
 * Parses a serialized tree from a byte range in one forward pass. Cursor owns the position and
 * checks each step against the end; readValue, readCount and NodeReader build on it, and an empty
 * optional, null or false from any of them travels up until read returns an invalid tree. Nodes
 * recurse in wire order: type name, properties, children. Nodes and properties outside the
 * vocabulary are still walked byte by byte, because the position of whatever follows depends on
 * it.
 */
#include "BoundedTreeReader.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace BoundedTreeReader
{
namespace
{
    // The fewest bytes one entry can take: a property is a one-character name, its terminator and
    // an empty value; a child is a one-character type, its terminator and two zero counts.
    constexpr size_t smallestProperty = 3;
    constexpr size_t smallestChild = 4;

    // The framework's value type markers.
    enum Marker : juce::uint8
    {
        intMarker = 1, boolTrueMarker = 2, boolFalseMarker = 3, doubleMarker = 4,
        stringMarker = 5, int64Marker = 6, arrayMarker = 7, binaryMarker = 8, undefinedMarker = 9
    };

    class Cursor
    {
    public:
        Cursor (const juce::uint8* start, size_t size) : next (start), end (start + size) {}

        size_t left() const { return (size_t) (end - next); }

        std::optional<juce::uint8> byte()
        {
            if (left() < 1)
                return {};

            return *next++;
        }

        // Compares the count with what is left instead of advancing first, so a huge count cannot
        // carry the pointer past the end. On failure nothing is consumed.
        const juce::uint8* take (size_t count)
        {
            if (left() < count)
                return nullptr;

            const auto* start = next;
            next += count;
            return start;
        }

        // A non-negative compressed int, as OutputStream::writeCompressedInt writes it.
        std::optional<size_t> count()
        {
            const auto sizeByte = byte();

            // The first byte gives the number of value bytes; its top bit marks a negative number,
            // and more than four bytes would not fit the 32-bit value below.
            if (! sizeByte.has_value() || (*sizeByte & 0x80) != 0 || *sizeByte > 4)
                return {};

            const auto* bytes = take (*sizeByte);

            if (bytes == nullptr)
                return {};

            juce::uint32 value = 0;

            // The lowest byte comes first, so the loop runs from the last one down: the bytes 02
            // 2C 01 give 1, then 256 + 44 = 300.
            for (int i = *sizeByte; --i >= 0;)
                value = (value << 8) | bytes[i];

            // Later code casts lengths to int, which this limit keeps lossless.
            if (value > (juce::uint32) std::numeric_limits<int>::max())
                return {};

            return (size_t) value;
        }

        // A zero-terminated name, as plain bytes (its terminator not included).
        std::optional<std::string_view> name()
        {
            const auto* terminator = static_cast<const juce::uint8*> (std::memchr (next, 0, left()));

            if (terminator == nullptr)
                return {};

            // Takes the terminator too, so the cursor stands on the byte after it. The view points
            // into the caller's bytes without copying them, and is good only as long as they are.
            const auto length = (size_t) (terminator - next);
            return std::string_view (reinterpret_cast<const char*> (take (length + 1)), length);
        }

    private:
        const juce::uint8* next;
        const juce::uint8* end;
    };

    template <typename Value>
    Value littleEndian (const juce::uint8* bytes)
    {
        Value value;
        // Copied because a value may start at any address, while a direct read through a wider
        // pointer would need alignment.
        std::memcpy (&value, bytes, sizeof (Value));
        return juce::ByteOrder::swapIfBigEndian (value);
    }

    // The byte order is settled on the integer before its bits are taken as a double.
    double asDouble (juce::uint64 bits)
    {
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // One value: its length, its marker, then a body of exactly that length less the marker.
    std::optional<juce::var> readValue (Cursor& cursor)
    {
        const auto length = cursor.count();

        // With the length known to fit, the marker byte and the body below are certain to be
        // there, which is why neither is checked again.
        if (! length.has_value() || *length > cursor.left())
            return {};

        // A length of zero is a valid void value, distinct from the empty optional that reports
        // malformed bytes.
        if (*length == 0)
            return juce::var();

        const auto marker = *cursor.byte();
        const auto bodyLength = *length - 1;
        const auto* body = cursor.take (bodyLength);

        switch (marker)
        {
            // Fixed-size types need a body of exactly their size; a mismatch leaves the switch and
            // fails the value, and with it the whole tree.
            case intMarker:       if (bodyLength == 4) return juce::var ((int) littleEndian<juce::uint32> (body)); break;
            case int64Marker:     if (bodyLength == 8) return juce::var ((juce::int64) littleEndian<juce::uint64> (body)); break;
            case doubleMarker:    if (bodyLength == 8) return juce::var (asDouble (littleEndian<juce::uint64> (body))); break;
            case boolTrueMarker:  if (bodyLength == 0) return juce::var (true); break;
            case boolFalseMarker: if (bodyLength == 0) return juce::var (false); break;
            case undefinedMarker: if (bodyLength == 0) return juce::var::undefined(); break;
            case binaryMarker:    return juce::var (juce::MemoryBlock (body, bodyLength));

            case stringMarker:
            {
                // The framework writes the text with its terminator; the text ends at the first zero.
                const auto* terminator = static_cast<const juce::uint8*> (std::memchr (body, 0, bodyLength));
                const auto textLength = terminator != nullptr ? (size_t) (terminator - body) : bodyLength;
                const auto* text = reinterpret_cast<const char*> (body);

                // Checked before the String is built, so broken text fails the value instead of
                // being converted.
                if (juce::CharPointer_UTF8::isValidString (text, (int) textLength))
                    return juce::var (juce::String::fromUTF8 (text, (int) textLength));

                break;
            }

            case arrayMarker:
            default:
                break;
        }

        return {};
    }

    // Dividing the bytes left avoids the overflow a multiplication could meet. With 10 bytes left
    // and properties of at least 3 bytes, a count of 3 passes and 4 is refused.
    std::optional<size_t> readCount (Cursor& cursor, size_t smallestEntry, size_t largestCount)
    {
        const auto count = cursor.count();

        if (! count.has_value() || *count > largestCount || *count > cursor.left() / smallestEntry)
            return {};

        return count;
    }

    // The vocabulary's identifier spelled by these bytes; null when there is none.
    const juce::Identifier* find (const Vocabulary& names, std::string_view bytes)
    {
        for (const auto& known : names)
        {
            const auto* text = known.getCharPointer().getAddress();

            // The length is compared first: it keeps hello from matching helloOk and keeps memcmp
            // inside both texts.
            if (std::strlen (text) == bytes.size() && std::memcmp (text, bytes.data(), bytes.size()) == 0)
                return &known;
        }

        return nullptr;
    }

    // Reads one node into tree, or only checks its bytes when tree is invalid (a node the
    // vocabulary does not know). False when the bytes are malformed.
    class NodeReader
    {
    public:
        NodeReader (Cursor& c, const Vocabulary& v) : cursor (c), names (v) {}

        // A node of the vocabulary's types; invalid when malformed or of another type.
        juce::ValueTree readRoot()
        {
            juce::ValueTree tree;
            return readNode (0, tree) ? tree : juce::ValueTree();
        }

    private:
        bool readNode (int depth, juce::ValueTree& tree)
        {
            // The root is at depth 0, so nodes at depth 8 are still read and those at 9 are
            // refused. This also bounds the recursion, and so the stack.
            if (depth > maxDepth)
                return false;

            const auto type = cursor.name();

            if (! type.has_value() || type->empty())
                return false;

            // For an unknown type the tree stays invalid, which tells the two calls below to check
            // bytes without storing anything.
            if (const auto* known = find (names, *type))
                tree = juce::ValueTree (*known);

            return readProperties (tree) && readChildren (depth, tree);
        }

        bool readProperties (juce::ValueTree& tree)
        {
            const auto count = readCount (cursor, smallestProperty, maxProperties);

            if (! count.has_value())
                return false;

            for (size_t i = 0; i < *count; ++i)
            {
                const auto name = cursor.name();

                if (! name.has_value() || name->empty())
                    return false;

                // Read even when the name is unknown, since only reading the value moves the
                // cursor to the next property.
                const auto value = readValue (cursor);

                if (! value.has_value())
                    return false;

                // When a name occurs twice, the later value replaces the earlier one.
                if (const auto* known = find (names, *name); known != nullptr && tree.isValid())
                    tree.setProperty (*known, *value, nullptr);
            }

            return true;
        }

        bool readChildren (int depth, juce::ValueTree& tree)
        {
            const auto count = readCount (cursor, smallestChild, maxChildren);

            if (! count.has_value())
                return false;

            for (size_t i = 0; i < *count; ++i)
            {
                juce::ValueTree child;

                if (! readNode (depth + 1, child))
                    return false;

                // A known child under an unknown parent is dropped along with that parent.
                if (child.isValid() && tree.isValid())
                    tree.appendChild (child, nullptr);
            }

            return true;
        }

        // A reference shared by all levels of the recursion, so each node starts where the
        // previous one ended.
        Cursor& cursor;
        const Vocabulary& names;
    };
}

juce::ValueTree read (const void* data, size_t size, const Vocabulary& names)
{
    if (data == nullptr || size == 0)
        return {};

    Cursor cursor (static_cast<const juce::uint8*> (data), size);
    return NodeReader (cursor, names).readRoot();
}
}
