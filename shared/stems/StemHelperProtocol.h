#pragma once

#include <juce_core/juce_core.h>

// What crosses between the plug-in and the stem helper besides the shared-memory regions: the
// helper's command line, the text lines in both directions and the helper's exit codes. Both
// programs compile this header; the texts are the wire's own.
//
// Every line the helper writes is linePrefix, the words separated by single spaces, and one line
// feed:
//   version 1 <16 hex digits>   only for --version
//   hello 1                     the command line was accepted
//   queued                      another separation holds the gate (at once, then once a second)
//                               (a gate that can never be ours is an error line, code 11, instead)
//   ready                       the gate is ours; the plug-in may create the regions
//   mapped                      the five regions are mapped; the plug-in may remove their names
//   consumed                    the input was copied out and its region unmapped
//   progress <n>                the separation's progress, passed on as the backend reports it
//   done                        the stems are in their regions; the helper exits with 0
//   error <code> <message>      the helper exits with code; the message holds no line break
// The plug-in writes "map" and "run", each followed by a line feed; the helper ignores any other
// line and ends (exit 5, no line) when its standard input ends.
namespace StemSeparation
{
namespace StemHelperProtocol
{
    inline constexpr int protocolVersion = 1;

    // Twelve characters, ending in one space.
    inline constexpr const char* linePrefix = "tavik-stems ";

    // First words of the helper's lines.
    inline constexpr const char* versionWord = "version";
    inline constexpr const char* helloWord = "hello";
    inline constexpr const char* queuedWord = "queued";
    inline constexpr const char* readyWord = "ready";
    inline constexpr const char* mappedWord = "mapped";
    inline constexpr const char* consumedWord = "consumed";
    inline constexpr const char* progressWord = "progress";
    inline constexpr const char* doneWord = "done";
    inline constexpr const char* errorWord = "error";

    // The plug-in's lines, without their line feed.
    inline constexpr const char* mapLine = "map";
    inline constexpr const char* runLine = "run";

    // Command-line options; each is followed by its value.
    inline constexpr const char* versionOption = "--version";
    inline constexpr const char* protocolOption = "--protocol";
    inline constexpr const char* jobOption = "--job";
    inline constexpr const char* modelXmlOption = "--model-xml";
    inline constexpr const char* modelBinOption = "--model-bin";
    inline constexpr const char* threadsOption = "--threads";
    inline constexpr const char* sourceRateBitsOption = "--source-rate-bits";
    inline constexpr const char* sourceChannelsOption = "--source-channels";
    inline constexpr const char* sourceFramesOption = "--source-frames";
    inline constexpr const char* parentPidOption = "--parent-pid";

    // A job id names the job's regions and has exactly this many characters.
    inline constexpr int jobIdLength = 24;

    // The largest source length in frames the helper accepts.
    inline constexpr juce::int64 maxSourceFrames = 2147483647;

    // The source rate travels as its IEEE-754 bit pattern: lower-case hexadecimal digits without
    // prefix or leading zeros (44100 Hz is "40e5888000000000"), so it crosses exactly.
    juce::String sourceRateBitsText (double sampleRate);
    double sourceRateFromBitsText (const juce::String& text);
}

// The helper's exit status. The plug-in shows the number in its failure texts.
enum class StemHelperExitCode : int
{
    success = 0,              // "done" was written, or the version line printed
    badArguments = 2,         // a required option is missing or unusable
    protocolMismatch = 4,     // the plug-in asked for another protocol version
    peerGone = 5,             // standard input ended, the output broke or the parent is gone; no line
    modelLoadFailed = 8,      // the separation failed before it reported progress 4
    separationFailed = 9,     // the separation failed later, or an unexpected exception
    sharedMemoryFailed = 10,  // a region could not be opened and mapped, or a stem's geometry is wrong
    gateUnusable = 11,        // the gate cannot be this user's own private file, so no turn would ever come
    outOfMemory = 12          // memory ran out on the job thread
};
}
