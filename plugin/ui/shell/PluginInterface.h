#pragma once

#include "ui/context/ViewContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SplashComponent;

// The editor's root view: a fixed 1484 x 848 design canvas, scaled to the window by a component
// transform, so every view below lays itself out in canvas coordinates. It owns the four top-level
// views and decides, on each tick of the editor, which are visible and how they stack:
//
//   startingUp  adShowing   visible, back to front
//   false       false       information bar, main screen
//   true        false       splash (covering the canvas)
//   any         true        splash, advertisement overlay
//
// Layout reads only the copies the last refresh took, so a flag change shows at the next tick.
// The root view builds the advertisement overlay itself and starts its request (nothing is asked
// unless the settings name an advertisement service). The main screen and the information bar are
// handed in through their setters; until they are, the main screen is the background section alone
// and the bar is empty. Message thread only.
class PluginInterface : public juce::Component
{
public:
    static constexpr int refreshHz = 60;

    explicit PluginInterface (const ViewContext& context);
    ~PluginInterface() override;

    // Each takes the place of the view it replaces: bounds, stacking and visibility rules.
    void setMainScreen (std::unique_ptr<juce::Component> screen);
    void setInformationBar (std::unique_ptr<juce::Component> bar);
    void setAdvertisementOverlay (std::unique_ptr<juce::Component> overlay);

    // The overlay's reports (hold a SafePointer to this view when calling them from a callback).
    void advertisementShown();
    void advertisementClosed();

    // Polls the editor's scale and the start-up and advertisement flags; lays the view out again
    // only when one of them changed. The editor calls it right after each scale change.
    void refreshState();

    void paint (juce::Graphics&) override {}
    void resized() override;

    juce::Component* getMainScreen() const noexcept             { return mainScreen.get(); }
    juce::Component* getInformationBar() const noexcept         { return infobar.get(); }
    juce::Component* getAdvertisementOverlay() const noexcept   { return adComponent.get(); }
    SplashComponent& getSplash() const noexcept                 { return *splash; }
    float getUiScale() const noexcept                           { return uiScale; }

    static juce::Rectangle<int> mainScreenBounds()      { return { 0, 0, 1484, 819 }; }
    static juce::Rectangle<int> informationBarBounds()  { return { 0, 819, 1484, 28 }; }
    static juce::Rectangle<int> overlayBounds()         { return { 0, 24, 1484, 800 }; }
    static juce::Rectangle<int> canvasBounds()          { return { 0, 0, 1484, 848 }; }

private:
    void install (std::unique_ptr<juce::Component>& slot, std::unique_ptr<juce::Component> view, juce::Rectangle<int> bounds);
    void installAdvertisementOverlay();
    void restack();
    void setShine (bool shouldRun);

    ViewContext context;
    std::unique_ptr<juce::Component> mainScreen;
    std::unique_ptr<juce::Component> adComponent;
    std::unique_ptr<juce::Component> infobar;
    std::unique_ptr<SplashComponent> splash;
    float uiScale = 1.0f;
    bool startupShown = true;
    bool adShown = false;
    bool ready = false;
    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginInterface)
};
