#pragma once

#include <juce_core/juce_core.h>

// Which addresses the editor's web requests may reach and which links it may open. Requests go
// only to https addresses, or to plain http on this machine's loopback interface (a local test
// service); links open only when they are https. Anything malformed (no host, spaces, control
// characters, a host with user information hiding another host) is refused.
namespace WebAddressRules
{
    // https with a host, or http whose host is localhost, [::1] or a dotted 127.x.x.x address.
    bool isAllowedRequestAddress (const juce::String& address);

    // https with a host.
    bool isAllowedLinkAddress (const juce::String& address);

    // The address a redirect's Location header names, resolved against the address that answered
    // (an absolute address, or a path from the answering host's root); empty for any other form.
    juce::String resolveRedirect (const juce::String& answeringAddress, const juce::String& location);
}
