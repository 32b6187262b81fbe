/*
 * Collects a tempo and a musical length and hands both to onPlaceFrame when the window reports its
 * result. startFor prepares the opening tempo and message from a track's current values. While the
 * window is open, edits to the field and the list go straight into pendingValue and pendingBeats,
 * so the result handler never parses text. hintFor turns the outcome of a placement into a
 * sentence for the user.
 */
#include "FixChopLengthWindow.h"

#include "ui/waveform/DurationText.h"

#include "platform/linux/DesktopKeys.h"

#include <cmath>

namespace
{
    constexpr int inputFromBottomHere = 170, listFromBottom = 100;
}

const std::array<FixChopLengthWindow::Length, 9> FixChopLengthWindow::lengths { {
    { "1/16", 0.25f }, { "1/8T", 1.0f / 3.0f }, { "1/8", 0.5f },
    { "1 Beat (Quarter of a Bar)", 1.0f }, { "2 Beats (Half a Bar)", 2.0f },
    { "1 Bar", 4.0f }, { "2 Bars", 8.0f }, { "4 Bars", 16.0f }, { "8 Bars", 32.0f },
} };

namespace
{
    // The framework's alert layout wraps a message so that its last two lines come out even, which
    // tears the tempo formula apart whenever the two lines differ in length. Spaces that do not
    // break keep each line whole; the window is wide enough for both.
    juce::String withUnbrokenLines (const juce::String& message)
    {
        return message.replaceCharacter (' ', (juce::juce_wchar) 0x00a0);
    }
}

FixChopLengthWindow::FixChopLengthWindow (juce::Component* associated, const juce::String& message, float startingTempo)
    : ChoiceValueWindow ("Fixed Length Frame", withUnbrokenLines (message), associated, startingTempo, FixedFrameEdits::maximumTempo, "Place Frame")
{
    inputFromBottom = inputFromBottomHere;
    // The handler ignores the flag it is given. List ids are rows plus one, so an id of 6 becomes
    // lengthId 5; without a list the default row is used.
    onResult = [this] (bool)
    {
        const auto lengthId = getList() != nullptr ? getList()->getSelectedId() - 1 : defaultRow;

        // Calling a copy keeps the function object alive even if the handler replaces onPlaceFrame
        // or destroys this window.
        if (auto callback = onPlaceFrame)
            callback (pendingValue, pendingBeats, lengthId);
    };
}

FixChopLengthWindow::Start FixChopLengthWindow::startFor (const SessionModel& session, int trackIndex)
{
    // A track index out of range keeps the 120 bpm default and leaves the formula out of the
    // message.
    Start start;
    juce::String formula;

    if (trackIndex >= 0 && trackIndex < numTracks)
    {
        const auto& track = session.getTrack (trackIndex);
        const auto source = track.originalTempo.originalTempo.load();
        // Twelve semitones double the tempo: a 100 bpm source at +12 with an adjustment of -5
        // gives 2 * 100 - 5 = 195.
        const auto factor = std::pow (2.0f, track.speed.speedSemitone.load() / 12.0f);
        const auto adjustment = track.tempo.bpmPlusMinus.load();
        const auto current = factor * source + adjustment;

        // The formula is written only together with the tempo it explains, so a fallback to 120
        // never shows a sum that does not match it.
        if (current >= FixedFrameEdits::minimumTempo && current <= FixedFrameEdits::maximumTempo)
        {
            start.tempo = current;
            formula << " (" << juce::String (source, 2) << " bpm * " << juce::String (factor, 3) << " speed"
                    << (adjustment < 0.0f ? " - " : " + ") << juce::String (std::abs (adjustment), 2) << " bpm adj)";
        }
    }

    start.message << "The frame size will be calculated relative to the current track\ntempo "
                  << juce::String (start.tempo, 2) << formula << ".";
    return start;
}

juce::String FixChopLengthWindow::hintFor (const FixedFrameEdits::Placement& placement)
{
    using Outcome = FixedFrameEdits::Outcome;

    switch (placement.outcome)
    {
        case Outcome::noAudio:          return "Import audio before framing a fixed length";
        case Outcome::longerThanTrack:  return "That length is " + formatDurationText (placement.sourceSeconds) + " of source, longer than this track's "
                                               + formatDurationText (placement.trackSeconds);
        case Outcome::tooShort:         return "That length is too short to frame on this track";
        case Outcome::full:             return "This track already carries " + juce::String (Model::ChopFrames::capacity) + " frames";
        case Outcome::alreadyThere:     return "A frame of that length already sits here. Slide it first, then frame another";
        // Success leaves the switch for the message below; the other outcomes have returned by
        // then.
        case Outcome::placed:           break;
    }

    return "Framed " + formatDurationText (placement.frameSeconds) + ". Drag the grip to place it, hold " + DesktopKeys::primaryName
         + " and click inside it to save, or click its X to remove it";
}

void FixChopLengthWindow::createComponents()
{
    ValueWindow::createComponents ("Target Tempo (BPM)", 2);

    juce::StringArray labels;
    int selectedId = defaultRow + 1;

    for (size_t row = 0; row < lengths.size(); ++row)
    {
        labels.add (lengths[row].label);

        // Exact comparison works because the beats come from the same table: the initial 4.0
        // matches row 5 and selects id 6. A value not in the table selects the default row.
        if (lengths[row].beats == pendingBeats)
            selectedId = (int) row + 1;
    }

    auto& lengthList = addList ("Chop Length", labels, selectedId);
    lengthList.onChange = [this]
    {
        // With nothing selected the id is 0 and the row -1, which must not index the table, so the
        // default row's 4 beats apply.
        const auto row = getList()->getSelectedId() - 1;
        pendingBeats = lengths[(size_t) (row >= 0 && row < (int) lengths.size() ? row : defaultRow)].beats;
    };
}

void FixChopLengthWindow::textChanged (const juce::String& typed)
{
    // Clamping touches the pending value, not the text: typing 128 passes through 1, which counts
    // as 20 until more digits follow.
    pendingValue = juce::jlimit (FixedFrameEdits::minimumTempo, FixedFrameEdits::maximumTempo, (float) typed.getDoubleValue());
}

void FixChopLengthWindow::placeRows (int buttonRowTop)
{
    ChoiceValueWindow::placeRows (buttonRowTop);
    placeList (listFromBottom);
}
