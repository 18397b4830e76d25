/*
 * Gives the label a typeface made from the embedded Montserrat Bold data and held in the member,
 * at height 25, in white.
 */
#include "ui/kit/TitleComponent.h"

#include <BinaryData.h>

namespace juce
{
TitleComponent::TitleComponent()
    : Label({}, {}),
      typeface(Typeface::createSystemTypefaceFor(BinaryData::MontserratBold_ttf,
                                                 (size_t) BinaryData::MontserratBold_ttfSize))
{
    Font titleFont(typeface);
    titleFont.setHeight(25.0f);
    setFont(titleFont);
    setColour(Label::textColourId, Colours::white);
}
} // namespace juce
