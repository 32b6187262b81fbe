#pragma once

#include "CommandContext.h"

// What the user works on, none of it an undo step: importing a file onto a track (once it is in,
// the history holds a step for it that undoes nothing, SessionModel::TrackReplacements), switching
// the editor's page, and choosing which bank of 64 saved chops the performance keys play.
//
// Threads: the message thread.
class PageAndImportCommands
{
public:
    explicit PageAndImportCommands (CommandContext& commandContext) : context (commandContext) {}

    // Queues the import (the engine clamps the track) and remembers the file's folder for the
    // next file chooser. A path that names no regular file is refused with a hint; an empty path
    // is ignored.
    void importAudioFile (const juce::String& path, int track);

    // 0 the performance page, 1..9 the track pages (clamped). A change stops all playback; refused
    // with a hint while External Record is open.
    void setActivePage (int page);

    // Clamped to the banks the saved chops fill; a change stops chop playback and says which
    // saved chops the keys now play.
    void setPerformanceKeyBank (int bank);

    static constexpr int keysPerBank = 64;

private:
    int totalSavedChops() const noexcept;

    CommandContext& context;
};
