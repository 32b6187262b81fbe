/*
 * Turns the kind of a stem failure into the short text of the pill. The three cache kinds carry no
 * "FAILED", since the track separated nothing.
 */
#include "StemFailure.h"

juce::String StemFailure::pillText (Kind kind)
{
    // Without a default label, a compiler that warns about switches can point out a kind added
    // without its text.
    switch (kind)
    {
        case Kind::helperMissing:       return "FAILED: HELPER MISSING";
        case Kind::runtimeMissing:      return "FAILED: RUNTIME MISSING";
        case Kind::modelMissing:        return "FAILED: MODEL MISSING";
        case Kind::modelUnreadable:     return "FAILED: MODEL DOES NOT LOAD";
        case Kind::modelWrongShape:     return "FAILED: WRONG MODEL";
        case Kind::modelShapeNotFixed:  return "FAILED: MODEL SIZES NOT FIXED";
        case Kind::outOfMemory:         return "FAILED: OUT OF MEMORY";
        case Kind::helperEnded:         return "FAILED: HELPER STOPPED";
        case Kind::notInCache:          return "STEMS NOT IN CACHE";
        case Kind::cacheOfAnotherModel: return "STEMS MADE BY ANOTHER MODEL";
        case Kind::cacheRefused:        return "CACHED STEMS NOT USED";
        // A track without a failure would get the general text too, so ask failed() first.
        case Kind::none:
        case Kind::other:               break;
    }

    return "SEPARATION FAILED";
}
