#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// An on/off button whose face is one of two vector drawables. The face of the
// current state is fitted into the button less a padding, centred and drawn
// down-sampled to the screen's pixels; hover, press and disablement change only
// its opacity.
class ToggleDrawableButton : public ToggleButton
{
public:
    class ToggleDrawableButtonLF : public LookAndFeel_V3
    {
    public:
        ~ToggleDrawableButtonLF() override = default;

        void drawToggleButton(Graphics&, ToggleButton&, bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
        void drawTickBox(Graphics&, Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        std::unique_ptr<Drawable> offDrawable;
        std::unique_ptr<Drawable> onDrawable;
        // Logical units taken once off the button's width and once off its height.
        float padding = 0.0f;
        // The component whose pixel scale the face is down-sampled for.
        Component* owner = nullptr;
    };

    ToggleDrawableButton();
    ~ToggleDrawableButton() override;

    ToggleDrawableButtonLF buttonLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleDrawableButton)
};

// A drawable toggle button with a caption above it.
class TitledToggleDrawableButton : public Component
{
public:
    TitledToggleDrawableButton();
    ~TitledToggleDrawableButton() override = default;

    void resized() override;

    ToggleDrawableButton button;
    Label label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TitledToggleDrawableButton)
};
} // namespace juce
