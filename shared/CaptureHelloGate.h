#pragma once

#include <juce_data_structures/juce_data_structures.h>

// What a connection to the capture helper may send before its token is accepted: one hello, then
// nothing until the session has answered it. Anything else closes the connection, so a stranger
// reaches the message thread with one message at most.
//
// Used by the one thread that reads the connection.
class CaptureHelloGate
{
public:
    enum class Verdict { handOver, close };

    // Whether a message that came in may go to the session.
    Verdict admit (const juce::ValueTree& message) noexcept;

    // The session accepted the hello: everything goes to it from now on.
    void accept() noexcept            { stage = Stage::accepted; }

    bool isAccepted() const noexcept  { return stage == Stage::accepted; }

    // False while the hello is with the session: nothing more is read meanwhile.
    bool isReading() const noexcept   { return stage != Stage::helloWithSession; }

    // Nothing has come yet.
    bool isIdle() const noexcept      { return stage == Stage::awaitingHello; }

private:
    enum class Stage { awaitingHello, helloWithSession, accepted };
    Stage stage = Stage::awaitingHello;
};
