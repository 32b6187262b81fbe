#pragma once

#include "core/TrackCount.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The editor's named colours. Every view takes its colours from here and derives variants (another
// alpha, a darker shade) locally; nothing here changes after load, so any thread may read it.
namespace UiPalette
{
    // Accents and text.
    inline const juce::Colour cream        { 0xffeadfd2 };
    inline const juce::Colour ivory        { 0xfff2e9d8 };
    inline const juce::Colour gold         { 0xfffec67d };
    inline const juce::Colour peach        { 0xfff8ca96 };
    inline const juce::Colour controlTrack { 0xff48423a };
    inline const juce::Colour knobOutline  { 0xff39352e };
    inline const juce::Colour chopRed      { 0xfffa3e2d };
    inline const juce::Colour recordRed    { 0xffd64541 };
    inline const juce::Colour amber        { 0xfff2b708 };
    inline const juce::Colour tan          { 0xffb1905f };
    inline const juce::Colour green        { 0xff4caf50 };
    inline const juce::Colour stone        { 0xff9c968f };

    // What a disabled control draws in, where its look says so.
    inline const juce::Colour disabledGrey { 0xff808080 };

    // The screen background's divider: dark at both ends, light in the middle.
    inline const juce::Colour dividerDark  { 0xff1e2224 };
    inline const juce::Colour dividerLight { 0xff3c3938 };

    // Minimap and waveform overlays.
    inline const juce::Colour minimapChopSelected { 0xb3fa3e2d };
    inline const juce::Colour minimapChopMatched  { 0x6bfa3e2d };
    inline const juce::Colour minimapChopIdle     { 0x14fa3e2d };
    inline const juce::Colour minimapVeil         { 0xa6100e0c };
    inline const juce::Colour chopRedFaint        { 0x30fa3e2d };
    inline const juce::Colour chopRedHalf         { 0x80fa3e2d };
    inline const juce::Colour chopRedShade        { 0x8cfa3e2d };
    inline const juce::Colour greenShade          { 0x8c4caf50 };
    inline const juce::Colour captionShade        { 0xb0101010 };
    inline const juce::Colour overlayWhite        { 0xe6ffffff };

    // A chop segment's vertical glow, mirrored at top and bottom: the edge stop, the stop at
    // glowMiddlePosition and the stop at the centre line.
    struct GlowStops
    {
        juce::Colour edge, middle, centre;
    };

    inline constexpr float glowMiddlePosition = 0.35f;
    inline const GlowStops segmentGlowActive { juce::Colour (0x8cfa3e2d), juce::Colour (0x1ffa3e2d), juce::Colour (0x0afa3e2d) };
    inline const GlowStops segmentGlowIdle   { juce::Colour (0x4dfa3e2d), juce::Colour (0x0dfa3e2d), juce::Colour (0x00fa3e2d) };

    // Chop editor, saved-chop pool and magnifier.
    inline const std::array<juce::Colour, 4> laneColours { juce::Colour (0xff3888f7), juce::Colour (0xffef4444),
                                                           juce::Colour (0xfff59e0b), juce::Colour (0xff22c55e) };
    inline const juce::Colour umber        { 0xff4a3d2c };
    inline const juce::Colour tileMuted    { 0xff7c7a73 };
    inline const juce::Colour tileShade    { 0xe62a2723 };
    inline const juce::Colour tileHaze     { 0x6b8a8272 };
    inline const juce::Colour sand         { 0xffcec5b6 };
    inline const juce::Colour taupe        { 0xff8a8272 };
    inline const juce::Colour hoverBoxFill { 0xff0e0d0b };

    // Cards.
    inline const juce::Colour cardBackground    { 0xff141414 };
    inline const juce::Colour cardOutline       { 0xff4a4744 };
    inline const juce::Colour monitorBackground { 0xff14110e };

    // Dialog push buttons.
    inline const juce::Colour dialogButtonFace    { 0xffd2e0ee };
    inline const juce::Colour dialogButtonHover   { 0xffbfd3e6 };
    inline const juce::Colour dialogButtonOutline { 0xff000000 };
    inline const juce::Colour dialogButtonText    { 0xff000000 };

    // Tracks A to I.
    inline const std::array<juce::Colour, numTracks> trackColours {
        juce::Colour (0xff0088c7), juce::Colour (0xffc77f00), juce::Colour (0xff9147c7),
        juce::Colour (0xff00c77e), juce::Colour (0xffc700a6), juce::Colour (0xff8bc700),
        juce::Colour (0xff484cc7), juce::Colour (0xffc74c6b), juce::Colour (0xff2dc728)
    };

    // The five colours a track's tiles and waveform draw with; main is the track colour.
    struct ColourScheme
    {
        juce::Colour background, darkTint, midTint, main, light;
    };

    inline const std::array<ColourScheme, numTracks> trackColourSchemes {
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c174f6b), juce::Colour (0x8c125c80), juce::Colour (0xff0088c7), juce::Colour (0xffe1e1ed) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c6b4a17), juce::Colour (0x8c805c12), juce::Colour (0xffc77f00), juce::Colour (0xffede7e1) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c4a176b), juce::Colour (0x8c5c1280), juce::Colour (0xff9147c7), juce::Colour (0xffe9e1ed) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c176b4c), juce::Colour (0x8c128058), juce::Colour (0xff00c77e), juce::Colour (0xffe1ede7) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c6b175d), juce::Colour (0x8c80126e), juce::Colour (0xffc700a6), juce::Colour (0xffede1e9) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c526b17), juce::Colour (0x8c5f8012), juce::Colour (0xff8bc700), juce::Colour (0xffe7ede1) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c171a6b), juce::Colour (0x8c121680), juce::Colour (0xff484cc7), juce::Colour (0xffe1e3ed) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c6b172c), juce::Colour (0x8c80122e), juce::Colour (0xffc74c6b), juce::Colour (0xffede1e4) },
        ColourScheme { juce::Colour (0xe6282629), juce::Colour (0x8c1a6b17), juce::Colour (0x8c168012), juce::Colour (0xff2dc728), juce::Colour (0xffe3ede1) }
    };

    // Tiles that belong to the reel recorder take this instead of their track's scheme.
    inline const ColourScheme goldScheme { juce::Colour (0xe6282629), juce::Colour (0x8c6b5417), juce::Colour (0x8c805c12),
                                           juce::Colour (0xfffec67d), juce::Colour (0xfffff6e8) };

    // The scheme of a track index; indices outside 0..8 take the nearest track.
    const ColourScheme& trackScheme (int track) noexcept;

    // The colour of an automation lane (speed, pitch, tempo, volume); any other index takes the
    // tempo colour.
    juce::Colour laneColour (int lane) noexcept;

    // The colour of a page tab: page 0 is the "REC" tab, pages 1..9 are the tracks A..I; pages
    // past 9 draw as track I and negative pages as track A.
    juce::Colour pageTabColour (int page) noexcept;

    // The splash's rainbow between two points, its stops faded by alphaFactor (0..1).
    juce::ColourGradient rainbow (juce::Point<float> start, juce::Point<float> end, float alphaFactor);

    // The colour with its own alpha multiplied by factor, rounded and capped at 255.
    juce::Colour withAlphaScaled (juce::Colour colour, float factor) noexcept;

    // The hover shade of a colour: darker by a sixth for very bright colours, lighter by a sixth
    // otherwise; alpha unchanged.
    juce::Colour hoverShade (juce::Colour colour) noexcept;
}
