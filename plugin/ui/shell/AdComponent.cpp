/*
 * Paints the advertisement card and runs it between two states held in showing. The manager's
 * onAdReady leads to adReady, which sets the flag, places the buttons and then tells the owner;
 * closeAd registers the view, clears the flag and tells the owner in turn. Painting and layout
 * read the copy, picture and link from adManager each time, so nothing of the advertisement is
 * cached here except the link button's label.
 */
#include "AdComponent.h"

#include "platform/linux/DesktopLauncher.h"
#include "ui/web/WebAddressRules.h"
#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    constexpr float wideFaceWidth = 211.0f;
    constexpr float smallFaceWidth = 127.0f;
    constexpr float buttonGap = 15.0f;
    constexpr float buttonBottomGap = 28.5f;
    constexpr float buttonFontHeight = 14.0f;
    constexpr float copyFontHeight = 23.0f;
    constexpr float halfCard = AdComponent::cardWidth * 0.5f;

    const juce::Colour black { 0xff000000 }, closeHover { 0xff2a2a2a }, white { 0xffffffff };

    std::unique_ptr<juce::Drawable> face (juce::Colour fill, float width)
    {
        return createButtonFaceDrawable (fill, {}, width, 0.0f);
    }

    // Gives null when the data cannot be read as a drawable, which is why paint tests the badge
    // and the logo before drawing them.
    std::unique_ptr<juce::Drawable> parseSvg (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }

    // getDrawableBounds leaves out the drawable's own transform, so it is applied here to get the
    // size as drawn.
    juce::Rectangle<float> transformedBounds (const juce::Drawable& drawable)
    {
        return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
    }

    int trunc (float value) noexcept   { return (int) value; }
}

AdComponent::AdComponent()
    : adManager (std::make_unique<AdManager>()),
      closeFace (face (black, wideFaceWidth)),
      closeHoverFace (face (closeHover, wideFaceWidth)),
      newBadge (parseSvg (BinaryData::ad_new_icon_svg, BinaryData::ad_new_icon_svgSize)),
      nameLogo (parseSvg (BinaryData::large_logo_name_svg, BinaryData::large_logo_name_svgSize)),
      cardImage (juce::ImageFileFormat::loadFrom (BinaryData::ad_background_png, (size_t) BinaryData::ad_background_pngSize)),
      smallCloseFace (face (black, smallFaceWidth)),
      smallCloseHoverFace (face (closeHover, smallFaceWidth)),
      linkFace (face (UiPalette::amber, smallFaceWidth)),
      linkHoverFace (face (UiPalette::hoverShade (UiPalette::amber), smallFaceWidth)),
      boldFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansBold).toFont()),
      regularFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont()),
      lightFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont())
{
    // Called from the body, not the initialiser list: the buttons need lightFont, which is
    // declared after them and so is initialised later.
    createButtons();
    // The first flag makes clicks beside the buttons land on this layer instead of what lies
    // behind it; the second lets the buttons receive theirs.
    setInterceptsMouseClicks (true, true);

    // The SafePointer turns null once the component is deleted, so a callback that comes later
    // does nothing.
    adManager->onAdReady = [self = juce::Component::SafePointer<AdComponent> (this)]
    {
        if (self != nullptr)
            self->adReady();
    };
}

AdComponent::~AdComponent() = default;

void AdComponent::createButtons()
{
    // Wraps a member function as a click handler with the same guard against a deleted component,
    // so both close buttons can share closeAd.
    const auto action = [self = juce::Component::SafePointer<AdComponent> (this)] (void (AdComponent::*member)())
    {
        return [self, member]
        {
            if (self != nullptr)
                (self.getComponent()->*member)();
        };
    };

    const auto make = [this] (const char* name, const juce::String& text, const juce::Drawable& normal,
                              const juce::Drawable& hover, std::function<void()> onClick)
    {
        auto button = std::make_unique<SvgButton> (name, text, normal, lightFont, white, buttonFontHeight,
                                                   0.0f, 0.0f, 0.0f, false, std::move (onClick));
        button->setImages (normal, &hover);
        // Added without being made visible: a button first appears when layoutButtons picks the
        // set for an advertisement.
        addChildComponent (*button);
        return button;
    };

    closeButton = make ("Close Button", "Close", *closeFace, *closeHoverFace, action (&AdComponent::closeAd));
    smallCloseButton = make ("Close Button Small", "Close", *smallCloseFace, *smallCloseHoverFace, action (&AdComponent::closeAd));
    smallCloseButton->setComponentID ("adClose");
    linkButton = make ("Ad Link Button", {}, *linkFace, *linkHoverFace, action (&AdComponent::openLink));
}

// Top left corner that centres the card: a 1484 x 819 component gives (481, 188). It goes negative
// when the component is smaller than the card, as with a width of 500, which gives x = -11.
juce::Point<float> AdComponent::cardOrigin() const noexcept
{
    return { (float) (getWidth() - cardWidth) * 0.5f, (float) (getHeight() - cardHeight) * 0.5f };
}

bool AdComponent::hasLink() const
{
    // A link that may not be opened is no link: the card then offers only "Close".
    return adManager->linkButtonText.isNotEmpty() && WebAddressRules::isAllowedLinkAddress (adManager->linkUrl);
}

void AdComponent::adReady()
{
    showing = true;
    layoutButtons();
    repaint();

    // The callback is copied before the call, so the owner may replace or clear onAdShown from
    // inside it. It comes last, when the buttons are already in place.
    if (auto shown = onAdShown)
        shown();
}

void AdComponent::closeAd()
{
    // The view is registered when the user closes the card, not when it appears. The flag is
    // cleared before onAdClosed, so an owner that asks isShowingAd there gets false.
    adManager->registerAdView();
    showing = false;
    repaint();

    if (auto closed = onAdClosed)
        closed();
}

void AdComponent::openLink()
{
    // The link is checked again at the click, against the address about to be opened. Opening it
    // leaves the card on display.
    if (hasLink())
        DesktopLauncher::openLink (juce::URL (adManager->linkUrl));
}

void AdComponent::layoutButtons()
{
    const auto card = cardOrigin();
    const bool withLink = hasLink();

    // Only the set that belongs to this advertisement stays visible.
    closeButton->setVisible (! withLink);
    smallCloseButton->setVisible (withLink);
    linkButton->setVisible (withLink);

    if (withLink)
    {
        // Both small faces are made with one width, so the close face measures for the pair. With
        // faces 127 wide the pair takes 2 * 127 + 15 = 269; from a card at x = 481 it starts at
        // 607.5, cut to 607, and the link button at 749.5, cut to 749.
        const auto size = transformedBounds (*smallCloseFace);
        const auto x = card.x + halfCard - (2.0f * size.getWidth() + buttonGap) * 0.5f;
        const auto y = card.y + (float) cardHeight - size.getHeight() - buttonBottomGap;

        smallCloseButton->setBounds (trunc (x), trunc (y), trunc (size.getWidth()), trunc (size.getHeight()));
        linkButton->setBounds (trunc (size.getWidth() + x + buttonGap), trunc (y), trunc (size.getWidth()), trunc (size.getHeight()));
        // The label is set here because the button was built with empty text, before an
        // advertisement could have arrived.
        linkButton->text = adManager->linkButtonText;
        linkButton->repaint();
        return;
    }

    const auto size = transformedBounds (*closeFace);
    closeButton->setBounds (trunc (card.x + halfCard - 0.5f * size.getWidth()),
                            trunc (card.y + (float) cardHeight - size.getHeight() - buttonBottomGap),
                            trunc (size.getWidth()), trunc (size.getHeight()));
}

void AdComponent::resized()
{
    // Without this test a resize before the first advertisement would make a close button visible
    // with no card behind it, since layoutButtons also sets visibility.
    if (showing)
        layoutButtons();
}

void AdComponent::paint (juce::Graphics& g)
{
    if (! showing)
        return;

    const auto card = cardOrigin();

    // The card image goes first because the badge, logo, picture and copy are painted over it; the
    // buttons, being children, come on top of them all.
    if (cardImage.isValid())
        g.drawImageAt (cardImage, trunc (card.x), trunc (card.y));

    if (newBadge != nullptr)
        newBadge->draw (g, 1.0f, juce::AffineTransform::translation (card.x + 40.0f, card.y + 38.5f));

    if (nameLogo != nullptr)
    {
        const auto logoWidth = transformedBounds (*nameLogo).getWidth();
        nameLogo->draw (g, 1.0f, juce::AffineTransform::translation (card.x + halfCard - logoWidth * 0.5f, card.y + 58.5f));
    }

    // The picture's centre sits on the card's centre line, 34 pixels below the card's middle.
    if (const auto& picture = adManager->adImage; picture.isValid())
        g.drawImageAt (picture, trunc (card.x + halfCard - (float) picture.getWidth() * 0.5f),
                       trunc (card.y + (float) cardHeight * 0.5f - (float) picture.getHeight() * 0.5f + 34.0f));

    paintCopy (g, card);
}

void AdComponent::paintCopy (juce::Graphics& g, juce::Point<float> card) const
{
    const auto& copy = adManager->adCopy;
    const auto& highlight = adManager->adCopyHighlighted;
    // Only the first occurrence is highlighted. For the copy "Buy now today" and the highlight
    // "now" the index is 4 and the runs are "Buy ", "now" and " today".
    const auto index = highlight.isEmpty() ? -1 : copy.indexOf (highlight);

    // Leading, highlighted and trailing runs; a highlight that is not in the copy highlights nothing.
    const juce::String runs[] { index < 0 ? copy : copy.substring (0, index),
                                index < 0 ? juce::String() : highlight,
                                index < 0 ? juce::String() : copy.substring (index + highlight.length()) };
    const juce::Font fonts[] { regularFont.withHeight (copyFontHeight), boldFont.withHeight (copyFontHeight),
                               regularFont.withHeight (copyFontHeight) };

    float widths[3], total = 0.0f;

    // Widths are rounded up to whole pixels so that no box is narrower than its text. They also
    // keep the fraction of x constant: widths 41 and 31 from x = 700.5 put the runs at 700, 741
    // and 772, without gaps.
    for (int i = 0; i < 3; ++i)
        total += widths[i] = std::ceil (fonts[i].getStringWidthFloat (runs[i]));

    // One line centred on the card; each run's box is exactly its width, so the runs abut.
    auto x = card.x + halfCard - total * 0.5f;
    const auto top = trunc (card.y + 128.5f);
    g.setColour (black);

    for (int i = 0; i < 3; ++i)
    {
        g.setFont (fonts[i]);
        g.drawText (runs[i], trunc (x), top, (int) widths[i], (int) copyFontHeight, juce::Justification::left, false);
        x += widths[i];
    }
}
