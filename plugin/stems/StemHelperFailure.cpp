/*
 * Turns a failed helper job into a kind and a sentence for the user, working only from texts, an
 * exit code and the configured paths. An "error" line from the helper is judged first, by its exit
 * code and, for model load failures, by how its message begins. Without such a line, the beginning
 * of the client's own failure text decides. The texts matched here must therefore stay in step
 * with those the helper and the client write; one that no longer matches ends in a more general
 * answer.
 */
#include "StemHelperFailure.h"

#include "core/StemComponents.h"

#include <optional>

namespace StemSeparation
{
namespace
{
    using Kind = StemFailure::Kind;

    // The producer's words, then the helper's own in brackets when it said any.
    juce::String withWords (const juce::String& text, const juce::String& words)
    {
        // Trimmed first, so that words of only spaces or line ends add no empty brackets.
        const auto said = words.trim();
        return said.isEmpty() ? text : text + " (" + said + ")";
    }

    // What the client saw of a helper that ended early, without its exit code (the report keeps
    // that): "the helper exited during the separation (exit code -1)" is "it exited during the
    // separation".
    juce::String howTheHelperEnded (const juce::String& lastError)
    {
        // A text without an exit code is kept whole. The 11 skipped below is the length of "the
        // helper " with its space.
        auto seen = lastError.upToFirstOccurrenceOf (" (exit code", false, false).trim();
        return seen.startsWith ("the helper ") ? "it " + seen.substring (11) : seen;
    }

    bool startsWithAny (const juce::String& text, std::initializer_list<const char*> beginnings)
    {
        for (const auto* beginning : beginnings)
            if (text.startsWith (beginning))
                return true;

        return false;
    }

    // The first of the model's two files that is missing or empty, when one is: the helper names
    // only their folder, or refuses the file as an argument.
    std::optional<StemFailure> describeMissingModel (const StemHelperConfig& config)
    {
        // The description is tried before the weights, so when both are absent only the
        // description is named. The true asks for a file that is not empty as well.
        for (const auto& [path, which] : { std::pair { config.modelXmlPath, StemComponents::Missing::modelXml },
                                           { config.modelBinPath, StemComponents::Missing::modelBin } })
            if (! StemComponents::isPresentFile (path, true))
                return StemFailure { Kind::modelMissing,
                                     StemComponents::Check { which, juce::File (path).getFileName(), StemComponents::folderOf (path) }.describe(),
                                     {} };

        return std::nullopt;
    }

    // The model's trouble from a failure of the helper's model load (exit code 8): the helper's
    // own texts begin the same way every time.
    StemFailure describeModelLoad (const StemHelperConfig& config, const juce::String& message)
    {
        // The folders are taken from the configured paths, not from the helper's message, so the
        // reason names a place even when the message has none.
        const auto runtimeFolder = StemComponents::folderOf (config.openVinoRuntimePath);
        const auto modelFolder = StemComponents::folderOf (config.modelXmlPath);

        // From here on the first match wins, so the narrow texts must stay above the broader
        // beginnings further down.
        if (message.startsWith ("OpenVINO runtime library not found at"))
            return { Kind::runtimeMissing, "the inference runtime is not installed in " + runtimeFolder, {} };

        if (startsWithAny (message, { "dlopen failed for", "OpenVINO symbol", "unexpected OpenVINO runtime version" }))
            return { Kind::runtimeMissing, withWords ("the inference runtime in " + runtimeFolder + " does not load", message), {} };

        // The files are looked at again now; if both are present by this time, the helper's own
        // message becomes the reason.
        if (message.startsWith ("Demucs model files missing at"))
            return describeMissingModel (config).value_or (StemFailure { Kind::modelMissing, message, {} });

        // "ov_core_read_model failed for <description>: <which file, and what is wrong with it>"
        const auto readFailure = "ov_core_read_model failed for " + config.modelXmlPath + ": ";

        // This matches only when the helper repeats the configured path exactly. Otherwise the
        // message reaches the shorter "ov_core_read_model failed" below, which gives the same kind
        // but quotes the whole message in brackets.
        if (message.startsWith (readFailure))
            return { Kind::modelUnreadable, "the model in " + modelFolder + " does not load: " + message.substring (readFailure.length()), {} };

        // Searched for anywhere in the message and ahead of the geometry tests, so a message that
        // also begins like one of those still gets the advice to export again.
        if (message.contains ("has no fixed shape"))
            return { Kind::modelShapeNotFixed, "the model in " + modelFolder + " was exported without fixed input sizes: "
                                               "export it again with the sizes fixed", {} };

        // "model geometry mismatch: <the model's description>; it has <what differs>"
        if (message.startsWith ("model geometry mismatch") && message.contains ("; it has "))
            return { Kind::modelWrongShape, "the model in " + modelFolder + " is not one stem separation can use: it has "
                                            + message.fromLastOccurrenceOf ("; it has ", false, false), {} };

        // A geometry mismatch without "; it has " also ends here, with its whole message quoted.
        if (startsWithAny (message, { "model geometry mismatch", "model output geometry mismatch", "unexpected model port counts",
                                      "could not identify", "failed to read input port", "failed to read output port",
                                      "model segment length" }))
            return { Kind::modelWrongShape, withWords ("the model in " + modelFolder + " is not one stem separation can use", message), {} };

        // These come from reading, compiling or preparing the model, after the missing files and
        // wrong shapes have been sorted out above.
        if (startsWithAny (message, { "ov_core_read_model failed", "ov_core_compile_model failed", "OpenVINO compiled the model",
                                      "ov_compiled_model_create_infer_request failed", "failed to create or bind" }))
            return { Kind::modelUnreadable, withWords ("the model in " + modelFolder + " does not load", message), {} };

        return { Kind::other, withWords ("the separation could not start", message), {} };
    }

    StemFailure describeHelperLine (const StemHelperConfig& config, int code, const juce::String& message)
    {
        // A code that equals none of the cases passes through the switch to the general reason at
        // the end.
        switch ((StemHelperExitCode) code)
        {
            case StemHelperExitCode::outOfMemory:
                return { Kind::outOfMemory, "the computer ran out of memory while separating this track", {} };
            case StemHelperExitCode::modelLoadFailed:
                return describeModelLoad (config, message);
            case StemHelperExitCode::separationFailed:
                return { Kind::other, withWords ("the separation failed", message), {} };
            case StemHelperExitCode::gateUnusable:
                return { Kind::other, "stem separation cannot take its turn on this computer: " + message, {} };
            case StemHelperExitCode::badArguments:
                // The helper refuses model files that are not there as arguments.
                if (auto missing = describeMissingModel (config))
                    return *missing;
                // With both model files present the refusal was about some other argument, so the
                // general reason quotes the helper.
                break;
            case StemHelperExitCode::success:
            case StemHelperExitCode::protocolMismatch:
            case StemHelperExitCode::peerGone:
            case StemHelperExitCode::sharedMemoryFailed:
                break;
        }

        return { Kind::other, withWords ("the stem separation helper reported an error", message), {} };
    }
}

StemFailure describeStemHelperFailure (const StemHelperConfig& config, const juce::String& lastError,
                                       int helperCode, const juce::String& helperMessage)
{
    // An empty lastError decides alone: the helper's code and message are not looked at, and a
    // default StemFailure is returned.
    if (lastError.isEmpty())
        return {};

    // The lambda lets each case return early while the detail is still filled in at one place
    // below.
    auto failure = [&]() -> StemFailure
    {
        // The helper's own line goes first because it tells more than what the client saw from
        // outside. Any code from 0 up counts as a line; -1 stands for none.
        if (helperCode >= 0)
            return describeHelperLine (config, helperCode, helperMessage);

        if (lastError.startsWith ("helper not found at"))
            return { Kind::helperMissing, "the stem separation helper is not installed at " + config.helperPath, {} };

        if (lastError.startsWith ("could not start "))
            return { Kind::helperMissing, "the stem separation helper at " + config.helperPath + " does not start", {} };

        // With a limit of 1800000 ms this reads "stem separation waited 30 minutes for another
        // separation on this computer to finish, and gave up".
        if (lastError.startsWith ("the wait for the helper's turn"))
            return { Kind::other, "stem separation waited " + describeTurnWaitLimit (config)
                                  + " for another separation on this computer to finish, and gave up", {} };

        // For "the helper exited during the separation (exit code -1)" the reason ends in "it
        // exited during the separation", while the detail keeps the code.
        if (startsWithAny (lastError, { "the helper exited", "the helper went silent", "the helper stopped" }))
            return { Kind::helperEnded, "the stem separation helper stopped before it finished: " + howTheHelperEnded (lastError), {} };

        // A text with no known beginning is shown as it stands, so it serves as both reason and
        // detail.
        return { Kind::other, lastError, {} };
    }();

    // Set last, over the empty detail that the cases above leave, so the full text survives
    // whichever reason was chosen.
    failure.detail = lastError;
    return failure;
}
}
