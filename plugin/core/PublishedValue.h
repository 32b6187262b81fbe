#pragma once

#include "PublishedSlots.h"

#include <type_traits>

// A large model value as its owner keeps it: the writer's working copy and the mailbox that
// carries copies to the reader.
//
// Threads: one writer thread reads and stores the working copy and publishes; one reader thread
// only takes from the mailbox. For the model values the writer is the message thread and the
// reader the audio thread; each owner names its pair.
//
// A value type with an int `revision` follows the store rule: the stored copy's revision becomes
// the working copy's old revision plus one, whatever revision the new value carried, so that the
// revision counts stores into this owner and never goes back on undo.
template <typename Value>
class PublishedValue
{
public:
    // Every slot starts as a default value; the default is published, then the working copy, so
    // that the reader's first take finds the working copy.
    PublishedValue()
    {
        slots.publish (Value{});
        slots.publish (working);
    }

    // Writer: the working copy.
    const Value& get() const noexcept { return working; }

    // Writer: copies the value over the working copy, advances the revision and publishes.
    void store (const Value& value)
    {
        if constexpr (hasRevision)
        {
            const auto revision = working.revision;
            working = value;
            working.revision = revision + 1;
        }
        else
        {
            working = value;
        }

        slots.publish (working);
    }

    // Reader: the latest published copy (see PublishedSlots::take).
    const Value& take() noexcept { return slots.take(); }

    PublishedSlots<Value>& getSlots() noexcept { return slots; }

private:
    template <typename T, typename = void>
    struct HasRevision : std::false_type {};

    template <typename T>
    struct HasRevision<T, std::void_t<decltype (T::revision)>> : std::is_same<decltype (T::revision), int> {};

    static constexpr bool hasRevision = HasRevision<Value>::value;

    Value working {};
    PublishedSlots<Value> slots;

    PublishedValue (const PublishedValue&) = delete;
    PublishedValue& operator= (const PublishedValue&) = delete;
};
