#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// A combo box with a caption attached on its left and its own look: a black box
// with a dark grey outline, cyan text and a small white triangle; the drop-down
// list is black with white text.
class ComboBoxWithLabel : public ComboBox
{
public:
    class BoxLookAndFeel : public LookAndFeel_V3
    {
    public:
        ~BoxLookAndFeel() override = default;

        Font getPopupMenuFont() override;
        void drawComboBox(Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                          int buttonH, ComboBox&) override;
        Font getComboBoxFont(ComboBox&) override;
    };

    ComboBoxWithLabel();
    ~ComboBoxWithLabel() override;

    Label label;
    BoxLookAndFeel boxLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboBoxWithLabel)
};
} // namespace juce
