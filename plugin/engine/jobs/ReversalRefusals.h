#pragma once

// Where the reversal reports a reversal it refused or that failed, so that the track's model goes
// back to what its audio is. The engine implements it through its block requests (which also watch
// the model for the user's toggles); the reversal receives this instead. Audio thread.
class ReversalRefusals
{
public:
    virtual ~ReversalRefusals() = default;

    virtual void reversalRefused (int track) noexcept = 0;
};
