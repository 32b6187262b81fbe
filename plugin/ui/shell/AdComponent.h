#pragma once

#include "ui/shell/AdManager.h"
#include "ui/widgets/SvgButton.h"

#include <functional>
#include <memory>

// The advertisement overlay: a transparent layer over the editor that, once its AdManager has an
// advertisement ready, shows a white 522 x 443 card in its centre with a badge, the product-name
// logo, one line of copy with its highlighted run in bold, the advertisement's picture, and either
// one wide "Close" button or a small "Close" beside a link button.
//
// It never shows or hides itself: it reports onAdShown when an advertisement became ready and
// onAdClosed when the user closed it, and its owner sets its visibility. While visible it takes
// every click on its area. Nothing is ever requested unless the advertisement service is set up
// (see AdManager). Message thread only.
class AdComponent : public juce::Component
{
public:
    static constexpr int cardWidth = 522;
    static constexpr int cardHeight = 443;

    AdComponent();
    ~AdComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Places and shows the buttons for the current advertisement.
    void layoutButtons();

    // Whether an advertisement is on display (from its arrival until the user closes it).
    bool isShowingAd() const noexcept   { return showing; }

    // Filled by the owner; an empty callback is not called.
    std::function<void()> onAdClosed;
    std::function<void()> onAdShown;

    // The owner starts the advertisement request on it.
    const std::unique_ptr<AdManager> adManager;

private:
    juce::Point<float> cardOrigin() const noexcept;
    bool hasLink() const;
    void createButtons();
    void adReady();
    void closeAd();
    void openLink();
    void paintCopy (juce::Graphics& g, juce::Point<float> card) const;

    std::unique_ptr<juce::Drawable> closeFace, closeHoverFace;
    std::unique_ptr<juce::Drawable> newBadge, nameLogo;
    juce::Image cardImage;
    std::unique_ptr<juce::Drawable> smallCloseFace, smallCloseHoverFace, linkFace, linkHoverFace;
    std::unique_ptr<SvgButton> closeButton, smallCloseButton, linkButton;
    bool showing = false;
    juce::Font boldFont, regularFont, lightFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdComponent)
};
