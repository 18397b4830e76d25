#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

// The plug-in's default look-and-feel: black ground, white and grey texts, cyan
// accents, and the embedded Roboto Regular as the default sans-serif typeface.
// One instance is shared by every plug-in instance of the process through
// juce::SharedResourcePointer. The embedded typeface is made when a font is
// first resolved, not at construction: making any typeface has the framework
// scan the installed fonts, and hosts build processors that never draw.
class QuarvelLookandFeel : public juce::LookAndFeel_V4
{
public:
    QuarvelLookandFeel();
    ~QuarvelLookandFeel() override;

    // The embedded Roboto for the default sans-serif font, made on first use.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

    // Buttons, toggle buttons and tick boxes.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Alert windows and text editors.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Popup menus, combo boxes and table headers.
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

private:
    std::once_flag defaultTypefaceMade;
    juce::Typeface::Ptr defaultTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuarvelLookandFeel)
};
