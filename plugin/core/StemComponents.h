#pragma once

#include <juce_core/juce_core.h>

struct SessionStatus;

// The four files stem separation needs (the helper program, the inference runtime and the model's
// description and weights) and the first of them that is missing. The processor looks when it
// starts, the stem buttons look again whenever they are used or hovered, and the helper backend
// before each job, so a model installed while the plug-in runs is found at the next click. A look
// is a few file-status calls: never on the audio thread.
struct StemComponents
{
    enum class Missing
    {
        none = 0,
        unsupportedSystem,   // this system cannot run the helper
        productFolder,       // the folder that holds all four does not exist
        helper,
        runtime,
        modelXml,            // missing, a folder, or empty
        modelBin
    };

    // The result of one look: what is missing, the file's name and the folder it is looked for in.
    struct Check
    {
        Missing missing = Missing::none;
        juce::String file;
        juce::String folder;

        bool available() const noexcept { return missing == Missing::none; }

        // "the Demucs model file htdemucs_fwd.bin is missing or empty in /opt/tavik-sampler/ML"; empty when
        // nothing is missing.
        juce::String describe() const;
    };

    // Full paths; an empty one counts as missing.
    juce::String helperPath, runtimePath, modelXmlPath, modelBinPath;

    // What the installed product provides (ApplicationPaths).
    static StemComponents installed();

    // Helper, runtime, description, weights, in that order: the first that is not there. The
    // helper and the runtime must exist and not be folders; the model's files must also hold bytes.
    Check check() const;

    // Message thread: looks at the installed product and stores the answer in the status, where
    // the stem buttons, the engine and the reports read it. True when separation can run.
    static bool refresh (SessionStatus& status);

    // Message thread, for the stem buttons: looks again only while separation is unavailable. Once
    // found, it stays available: a file that goes later makes the next job fail with its reason.
    static bool refreshWhileMissing (SessionStatus& status);

    // Something exists at path and it is not a folder (a status that cannot be read counts as no
    // folder); with mustHaveContent it also holds at least one byte.
    static bool isPresentFile (const juce::String& path, bool mustHaveContent = false);

    // The path's text up to its last "/" ("/" for a file in the root folder).
    static juce::String folderOf (const juce::String& path);
};
