#include "TrackReplacement.h"

#include "core/RackParameterTable.h"
#include "core/UndoableStateCommand.h"

#include <memory>

namespace
{
    // What a whole-track replacement writes of a track, in the order it writes it. The
    // velocity-to-volume and auto-round settings stay the track's own; the reverse state and the
    // stem selection belong to the audio and are set by the engine. Defaults: an empty track.
    struct TrackContent
    {
        Model::Speed speed;
        Model::Pitch pitch;
        Model::Tempo tempo;
        Model::OriginalTempo originalTempo;
        Model::Key key;
        TrackReverb reverb;
        Model::TrackPolyphony polyphony;
        Model::TrackTriggerMode triggerMode;
        juce::String lastImportPath;
        juce::String displayName;
        Model::ChopCount chopCount;
        Model::ChopMode chopMode;
        Model::ChopPoints chopPoints;
        Model::SavedChops savedChops;
        Model::EffectsRack effectsRack;
        Model::ChopFrames chopFrames;

        // Held on the heap: the large values together are far too big for a stack frame.
        static std::shared_ptr<TrackContent> of (const TrackRecord& track)
        {
            auto content = std::make_shared<TrackContent>();
            content->speed = track.speed;
            content->pitch = track.pitch;
            content->tempo = track.tempo;
            content->originalTempo = track.originalTempo;
            content->key = track.key;
            content->reverb = track.reverb;
            content->polyphony = track.polyphony;
            content->triggerMode = track.triggerMode;
            content->lastImportPath = track.lastImportPath.get();
            content->displayName = track.displayName.get();
            content->chopCount = track.chopCount;
            content->chopMode = track.chopMode;
            content->chopPoints = track.chopPoints.get();
            content->savedChops = track.savedChops.get();
            content->effectsRack = track.effectsRack.get();
            content->chopFrames = track.chopFrames.get();
            return content;
        }

        // Scalars by atomic stores; each large value takes the track's own revision + 1 and is
        // published. The frames only when asked: a reset leaves a track without frames untouched.
        void writeTo (TrackRecord& track, bool withFrames) const
        {
            track.speed = speed;
            track.pitch = pitch;
            track.tempo = tempo;
            track.originalTempo = originalTempo;
            track.key = key;
            track.reverb = reverb;
            track.polyphony = polyphony;
            track.triggerMode = triggerMode;
            track.lastImportPath.set (lastImportPath);
            track.displayName.set (displayName);
            track.chopCount = chopCount;
            track.chopMode = chopMode;
            track.chopPoints.store (chopPoints);
            track.savedChops.store (savedChops);
            track.effectsRack.store (effectsRack);

            if (withFrames)
                track.chopFrames.store (chopFrames);
        }
    };

    bool isTrackIndex (int track) noexcept { return track >= 0 && track < numTracks; }

    template <typename Owner>
    bool differsFromDefaults (const std::vector<RackParameter<Owner>>& parameters, const Owner& values)
    {
        for (const auto& parameter : parameters)
            if (parameter.valueIn (values) != parameter.defaultValue())
                return true;

        return false;
    }

    bool rackChanged (const Model::EffectsRack& rack)
    {
        static const Model::EffectsRack fresh {};
        return differsFromDefaults (RackParameterTable::effects(), rack)
            || differsFromDefaults (RackParameterTable::tail(), rack.tail)
            || rack.OrderKeys != fresh.OrderKeys
            || rack.ShownKeys != fresh.ShownKeys;
    }

    const char* const busyWithAudio = "wait for the current import or processing to finish";
}

juce::String TrackReplacement::trackLetter (int track)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + SessionModel::clampTrack (track)));
}

bool TrackReplacement::holdsModelData (const TrackRecord& track)
{
    return track.savedChops.get().count > 0
        || track.chopFrames.get().count > 0
        || rackChanged (track.effectsRack.get())
        || track.displayName.get().isNotEmpty();
}

void TrackReplacement::finishReplacement (const juce::String& done)
{
    // The history stays: the replaced track's older steps refuse themselves, the others still act.
    UndoableStateCommand::announceEdit (context.session);
    context.hintText.setStatus (done);
}

void TrackReplacement::duplicateTrack (int source, int target)
{
    if (! isTrackIndex (source) || ! isTrackIndex (target) || source == target)
        return;

    auto& session = context.session;
    const auto copied = "Audio Track " + trackLetter (source) + " to Audio Track " + trackLetter (target);
    auto before = std::make_shared<std::shared_ptr<TrackContent>>();   // the target as it was

    auto copyModel = [&session, before, source, target]
    {
        *before = TrackContent::of (session.getTrack (target));
        TrackContent::of (session.getTrack (source))->writeTo (session.getTrack (target), true);
        session.trackReplacements.noteWholeReplacement (target);
    };

    // An import overtook the audio part: the target keeps its audio, so it gets its model back.
    auto restoreTarget = [&session, before, target, copied, self = juce::WeakReference<TrackReplacement> (this)]
    {
        if (*before == nullptr)
            return;

        (*before)->writeTo (session.getTrack (target), true);
        UndoableStateCommand::announceEdit (session);

        if (self != nullptr)
            self->context.hintText.setStatus ("Did not duplicate " + copied + ": an import changed the audio first");
    };

    if (! context.host.duplicateTrackAudio (source, target, std::move (copyModel), std::move (restoreTarget)))
    {
        context.hintText.setStatus (juce::String ("Cannot duplicate right now: ") + busyWithAudio);
        return;
    }

    finishReplacement ("Duplicated " + copied);
}

void TrackReplacement::deleteTrack (int track)
{
    if (! isTrackIndex (track))
        return;

    auto resetModel = [this, track]
    {
        auto& record = context.session.getTrack (track);
        const auto hadFrames = record.chopFrames.get().count > 0;

        if (hadFrames)
            context.requests.post ({ EngineRequest::Kind::releaseFrameSpan, 0, 0, true });

        std::make_unique<TrackContent>()->writeTo (record, hadFrames);
        context.session.trackReplacements.noteWholeReplacement (track);
    };

    if (! context.host.deleteTrackAudio (track, std::move (resetModel)))
    {
        context.hintText.setStatus (juce::String ("Cannot delete right now: ") + busyWithAudio);
        return;
    }

    finishReplacement ("Deleted Audio Track " + trackLetter (track));
}
