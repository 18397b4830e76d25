#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// A push button showing one icon per state (normal, over, down). Each icon is a
// vector drawable rendered once at its own size; painting fits the state's image
// into the button less a padding, keeps its proportions, centres it, dims it when
// the button is disabled and draws it down-sampled to the screen's pixels.
class RescaleImageButton : public ImageButton
{
public:
    class RescaleImageButtonLF : public LookAndFeel_V3
    {
    public:
        ~RescaleImageButtonLF() override = default;

        void drawImageButton(Graphics&, Image*, int imageX, int imageY, int imageW, int imageH,
                             const Colour& overlayColour, float imageOpacity, ImageButton&) override;

        // Logical units taken once off the button's width and once off its height.
        float padding = 0.0f;
        // The component whose pixel scale the image is down-sampled for.
        Component* owner = nullptr;
        bool useDownSampling = true;
    };

    RescaleImageButton();
    ~RescaleImageButton() override;

    // Renders the three drawables (normal, over, down; none may be null) and
    // installs them as the state images. The drawables are not kept.
    void setDrawables(const Drawable* normal, const Drawable* over, const Drawable* down);

    RescaleImageButtonLF buttonLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RescaleImageButton)
};

// A rescaling image button with a caption above it.
class TitledRescaleImageButton : public Component
{
public:
    TitledRescaleImageButton();
    ~TitledRescaleImageButton() override = default;

    void resized() override;

    RescaleImageButton button;
    Label label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TitledRescaleImageButton)
};
} // namespace juce
