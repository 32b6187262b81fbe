#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The drawn keyboard of the 128 MIDI notes along the bottom of its area, with a thin picture above
// the keys, a colour per key state, labels on the keys that play something and octave names on
// the other C keys. It takes no mouse input: its owner turns positions into notes with getNoteAt,
// writes the display state below and repaints, one key at a time where only lit keys change.
//
// Threads: the message thread.
class PianoRoll : public juce::Component
{
public:
    static constexpr int numNotes = 128;
    static constexpr int lowestNote = 0;
    static constexpr int highestNote = 127;
    static constexpr int keyAreaHeight = 70;
    static constexpr float blackKeyWidthRatio = 0.62f;
    static constexpr float blackKeyHeightRatio = 0.6f;
    static constexpr float whiteKeyCornerRadius = 3.0f;
    static constexpr float blackKeyCornerRadius = 2.5f;
    static constexpr float keyInset = 0.5f;
    static constexpr float blackKeyShadowBand = 7.0f;
    static constexpr int shadowRadius = 5;
    static constexpr int shadowOffsetY = 2;
    static constexpr int topShadowHeight = 14;
    static constexpr int repaintMargin = 8;
    static constexpr float octaveLabelHeight = 10.0f;
    static constexpr float labelBottomInset = 5.0f;
    static constexpr float shortLabelFontHeight = 12.0f;   // fewer than 3 characters
    static constexpr float longLabelFontHeight = 9.0f;
    static constexpr float labelMinimumHorizontalScale = 0.7f;

    PianoRoll();

    static bool isBlackKey (int note) noexcept;

    // The key's rectangle when the notes lowestNote..highestNote are laid out across area.
    static juce::Rectangle<float> getKeyBounds (int note, juce::Rectangle<int> area);

    // The strip of keys: the bottom keyAreaHeight pixels.
    juce::Rectangle<int> getKeyArea() const noexcept;

    // The note whose key holds the position (black keys win over the white keys under them); -1.
    int getNoteAt (juce::Point<float> position) const;

    // Repaints one key and its margin; nothing for a note outside the keyboard.
    void repaintNote (int note);

    void paint (juce::Graphics& g) override;

    // Display state, written by the owner, who repaints after.
    std::array<bool, numNotes> litNotes {};
    std::array<bool, numNotes> playableNotes {};
    std::array<juce::String, numNotes> noteLabels;
    int rangeLow = -1, rangeHigh = 127;   // keys outside are drawn as out of range
    bool exploreMode = false;
    bool labelsMarkSavedChops = true;     // a labelled key is a saved chop of the shown track
    int hoveredNote = -1;
    juce::Image topImage;
    juce::Font font { 14.0f };

private:
    void paintWhiteKey (juce::Graphics& g, int note, juce::Rectangle<float> key) const;
    void paintBlackKey (juce::Graphics& g, int note, juce::Rectangle<float> key) const;
    void paintLabel (juce::Graphics& g, int note, juce::Rectangle<float> key, bool white) const;
    bool isSavedMark (int note) const noexcept;
    bool isInRange (int note) const noexcept { return rangeLow <= note && note <= rangeHigh; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
};
