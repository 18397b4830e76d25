#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The product title: a label in the embedded Montserrat Bold face, 25 high, white
// whatever the look-and-feel's label colour. Each label holds its own typeface.
class TitleComponent : public Label
{
public:
    TitleComponent();
    ~TitleComponent() override = default;

private:
    Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TitleComponent)
};
} // namespace juce
