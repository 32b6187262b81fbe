/*
 * Splits an address into scheme, origin and host and decides by those parts alone. split gives
 * empty parts for whatever it refuses, so its callers need no error path: an empty scheme matches
 * neither https nor http, and an empty origin yields no redirect target. resolveRedirect does not
 * judge the address it returns; the caller must pass it through isAllowedRequestAddress, as
 * CancellableWebRequest::fetch does on its next round.
 */
#include "WebAddressRules.h"

namespace WebAddressRules
{
namespace
{
    struct AddressParts
    {
        juce::String scheme;   // lower case
        juce::String origin;   // scheme://authority, as written
        juce::String host;     // lower case, IPv6 addresses without their brackets
    };

    bool hasUnsafeCharacters (const juce::String& address)
    {
        for (auto c : address)
            if (c <= 0x20 || c == 0x7f || c == '\\')
                return true;

        return false;
    }

    // Empty parts for anything that is not scheme://host[:port][/...].
    AddressParts split (const juce::String& address)
    {
        if (address.isEmpty() || hasUnsafeCharacters (address) || ! address.contains ("://"))
            return {};

        const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
        const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
        // A query or fragment ends the authority as well as a slash: "host:80?q=/x" gives
        // "host:80".
        const auto authorityEnd = rest.indexOfAnyOf ("/?#");
        const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

        // A user name in front of the host ("http://127.0.0.1@elsewhere") would let the text show one
        // host and reach another; such addresses are never needed here.
        if (authority.isEmpty() || authority.containsChar ('@'))
            return {};

        juce::String host;

        // An IPv6 host contains colons, so its closing bracket and not the first colon marks its
        // end: "[::1]:8080" gives "::1".
        if (authority.startsWithChar ('['))
        {
            if (! authority.containsChar (']'))
                return {};

            host = authority.substring (1).upToFirstOccurrenceOf ("]", false, false);
        }
        else
        {
            host = authority.upToFirstOccurrenceOf (":", false, false);
        }

        if (host.isEmpty())
            return {};

        // The 3 stands for "://". With scheme http and authority localhost:80 the origin is 4 + 3
        // + 12 = 19 characters long, port included.
        return { scheme, address.substring (0, scheme.length() + 3 + authority.length()), host.toLowerCase() };
    }

    bool isLoopbackHost (const juce::String& host)
    {
        if (host == "localhost" || host == "::1")
            return true;

        // Only the full dotted form counts: 127.1 has two fields and 127.0.0.1.test has five, so
        // both are turned down.
        const auto fields = juce::StringArray::fromTokens (host, ".", "");

        if (fields.size() != 4)
            return false;

        // The length and digit tests come before getIntValue, so the number it reads is at most
        // 999.
        for (const auto& field : fields)
            if (field.isEmpty() || field.length() > 3 || ! field.containsOnly ("0123456789") || field.getIntValue() > 255)
                return false;

        return fields[0].getIntValue() == 127;
    }
}

bool isAllowedRequestAddress (const juce::String& address)
{
    const auto parts = split (address);
    return parts.scheme == "https" || (parts.scheme == "http" && isLoopbackHost (parts.host));
}

bool isAllowedLinkAddress (const juce::String& address)
{
    return split (address).scheme == "https";
}

juce::String resolveRedirect (const juce::String& answeringAddress, const juce::String& location)
{
    const auto target = location.trim();

    if (target.contains ("://"))
        return target;

    // "//host/path" names a host of its own, so it is not joined to the answering origin; it ends
    // as the empty text, which isAllowedRequestAddress refuses.
    if (target.startsWithChar ('/') && ! target.startsWith ("//"))
        if (const auto origin = split (answeringAddress).origin; origin.isNotEmpty())
            return origin + target;

    return {};
}
}
