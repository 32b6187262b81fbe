/*
 * Holds the editor's top-level views in slots and switches between them from polled state. A flag
 * travels from the shared status through refreshState into a member copy, and resized derives
 * scale, visibility and stacking from those copies without reading the status itself. Views enter
 * the replaceable slots through install, during construction as well as from the setters. Until
 * `ready` is set resized returns at once, because it dereferences the four views unchecked.
 */
#include "PluginInterface.h"

#include "AdComponent.h"
#include "SplashComponent.h"

#include "ui/screen/BackgroundSection.h"

PluginInterface::PluginInterface (const ViewContext& viewContext)
    : context (viewContext)
{
    // paint draws nothing, so the parent has to paint what lies behind; an opaque component would
    // promise to fill its own area.
    setOpaque (false);

    // Built back to front: information bar, overlay, splash, main screen. Each starts hidden;
    // resized decides what shows.
    install (infobar, std::make_unique<juce::Component>(), informationBarBounds());
    installAdvertisementOverlay();

    splash = std::make_unique<SplashComponent>();
    splash->setBounds (canvasBounds());
    addChildComponent (*splash);

    install (mainScreen, std::make_unique<BackgroundSection>(), mainScreenBounds());

    ready = true;
    repaint();
    resized();
    ticks = context.tick.subscribe (*this, refreshHz, [this]
    {
        refreshState();
        splash->tick();
    });
}

PluginInterface::~PluginInterface()
{
    // The tick's callback captures this view and uses the splash, so it has to end before the
    // views do.
    ticks.reset();

    // The overlay that reported the advertisement goes with this view; a new window would otherwise
    // open covered until a new advertisement arrived, with nothing to close.
    context.status.adShowing = false;
    splash.reset();
    infobar.reset();
    adComponent.reset();
    mainScreen.reset();
}

void PluginInterface::install (std::unique_ptr<juce::Component>& slot, std::unique_ptr<juce::Component> view,
                               juce::Rectangle<int> bounds)
{
    slot = std::move (view);

    // A null view becomes an empty component, so resized can use the slot without a check.
    if (slot == nullptr)
        slot = std::make_unique<juce::Component>();

    slot->setBounds (bounds);
    addChildComponent (*slot);

    // A view added later lands in front of its siblings, so the order is rebuilt and visibility
    // decided again; in the constructor the order of the calls does this.
    if (ready)
    {
        restack();
        resized();
    }
}

void PluginInterface::setMainScreen (std::unique_ptr<juce::Component> screen)
{
    install (mainScreen, std::move (screen), mainScreenBounds());
}

void PluginInterface::setInformationBar (std::unique_ptr<juce::Component> bar)
{
    install (infobar, std::move (bar), informationBarBounds());
}

void PluginInterface::setAdvertisementOverlay (std::unique_ptr<juce::Component> overlay)
{
    install (adComponent, std::move (overlay), overlayBounds());
}

void PluginInterface::installAdvertisementOverlay()
{
    auto overlay = std::make_unique<AdComponent>();
    // Moving the unique_ptr leaves the overlay where it is, so this reference still holds after
    // install has taken ownership.
    auto& manager = *overlay->adManager;
    overlay->onAdShown = [self = juce::Component::SafePointer<PluginInterface> (this)]
    {
        if (self != nullptr)
            self->advertisementShown();
    };
    overlay->onAdClosed = [self = juce::Component::SafePointer<PluginInterface> (this)]
    {
        if (self != nullptr)
            self->advertisementClosed();
    };

    install (adComponent, std::move (overlay), overlayBounds());

    // Once per window; without a service address in the settings nothing is requested.
    manager.fetchAdvertisement();
}

void PluginInterface::restack()
{
    for (auto* child : { infobar.get(), adComponent.get(), static_cast<juce::Component*> (splash.get()), mainScreen.get() })
        if (child != nullptr)
            child->toFront (false);
}

void PluginInterface::advertisementShown()
{
    context.status.adShowing.exchange (true);
    resized();
}

void PluginInterface::advertisementClosed()
{
    context.status.adShowing.exchange (false);
    resized();
}

void PluginInterface::refreshState()
{
    const auto& status = context.status;
    const auto scale = (float) context.editor.getScalePercent() / 100.0f;
    bool changed = false;

    if (scale != uiScale)
    {
        uiScale = scale;
        changed = true;
    }

    if (const bool startingUp = status.startupWindowOpen.load(); startingUp != startupShown)
    {
        startupShown = startingUp;
        changed = true;
    }

    if (const bool showing = status.adShowing.load(); showing != adShown)
    {
        adShown = showing;
        changed = true;
    }

    if (changed && ready)
    {
        repaint();
        resized();
    }
}

void PluginInterface::resized()
{
    if (! ready)
        return;

    // At 150 percent uiScale is 1.5 and the 1484 x 848 canvas covers 2226 x 1272, while the
    // children keep their canvas coordinates.
    setTransform (juce::AffineTransform::scale (uiScale, uiScale));

    const bool covered = adShown || startupShown;
    mainScreen->setVisible (! covered);

    splash->setVisible (covered);
    splash->toFront (false);
    setShine (covered);

    adComponent->setVisible (adShown);

    // The splash was just raised above its siblings and would hide the advertisement, so it goes
    // directly behind it.
    if (adShown)
        splash->toBehind (adComponent.get());

    infobar->setVisible (! covered);
}

void PluginInterface::setShine (bool shouldRun)
{
    if (shouldRun)
        splash->startShine();
    else
        splash->stopShine();
}
