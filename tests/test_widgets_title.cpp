// The title label brings its own face, size and colour.

#include "test_widgets_support.h"
#include "ui/kit/TitleComponent.h"

#include <gtest/gtest.h>

TEST(TitleComponent, DrawsWhiteMontserratWhateverTheDefaultLook)
{
    // Makes the default look draw labels red, so any white ink later can only come from the
    // title's own colour; the default is cleared again at the end of the test.
    juce::LookAndFeel_V4 redLabels;
    redLabels.setColour(juce::Label::textColourId, juce::Colours::red);
    juce::LookAndFeel::setDefaultLookAndFeel(&redLabels);

    {
        juce::TitleComponent title;
        title.setSize(240, 40);
        // With no text set, the title must draw nothing at all.
        EXPECT_EQ(widgettest::maxAlpha(widgettest::render(title)), 0);

        EXPECT_FLOAT_EQ(title.getFont().getHeight(), 25.0f);
        EXPECT_EQ(title.getFont().getTypefacePtr()->getName(), "Montserrat");

        title.setText("Orvalis2", juce::dontSendNotification);
        const auto image = widgettest::render(title);
        int opaque = 0;
        // Only fully opaque pixels are checked, since antialiased edge pixels mix the text colour
        // with transparency.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_EQ(image.getPixelAt(x, y), juce::Colours::white);
                }
        // More than 50 such pixels shows the text really was drawn.
        EXPECT_GT(opaque, 50);

        // Each label holds its own typeface: destroying another changes nothing.
        auto other = std::make_unique<juce::TitleComponent>();
        EXPECT_NE(other->getFont().getTypefacePtr(), title.getFont().getTypefacePtr());
        other.reset();
        const auto again = widgettest::render(title);
        // The ink bounds are the same as before the other title was destroyed.
        EXPECT_EQ(widgettest::inkBounds(again), widgettest::inkBounds(image));
        widgettest::saveScreenshot("TitleComponent", { image });
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
