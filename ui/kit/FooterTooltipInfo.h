#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The footer's tooltip line: shows the tooltip of the control under the mouse in
// a centred label, with the timing rules of the framework's tooltip window (a
// poll every 123 ms, a 500 ms rest before a tip appears, hiding on clicks and
// wheel moves), except that a held mouse button never hides it and a delayed tip
// is only shown for an enabled control.
class FooterTooltipInfo : public Component, public Timer
{
public:
    // What the line reads of the mouse, the clock and the process on every tick.
    class Environment
    {
    public:
        virtual ~Environment() = default;

        virtual bool isTouchSource() const = 0;
        virtual Component* componentUnderMouse() const = 0;
        virtual Point<float> mouseScreenPosition() const = 0;
        virtual bool isMouseButtonDown() const = 0;
        virtual int mouseClickCounter() const = 0;
        virtual int mouseWheelCounter() const = 0;
        virtual uint32 now() const = 0;
        virtual bool isForeground() const = 0;
    };

    // Reads the desktop's main mouse source, the approximate millisecond counter
    // and the process's foreground state.
    FooterTooltipInfo();
    // Reads the given environment, which must outlive the line.
    explicit FooterTooltipInfo(const Environment&);
    ~FooterTooltipInfo() override;

    void mouseEnter(const MouseEvent&) override;
    void paint(Graphics&) override;
    void resized() override;

    // The tooltip of the component, or empty when the process is in the
    // background, a mouse button is held, the component has no tooltip or a
    // modal component blocks it.
    virtual String getTipFor(Component&);

    void timerCallback() override;

    // Shows the tip in the line (the position is not used).
    void displayTip(Point<int> screenPosition, const String& tip);

    Label label;

private:
    explicit FooterTooltipInfo(std::unique_ptr<Environment> desktop);
    void start();
    void hideTip();

    std::unique_ptr<Environment> ownEnvironment;
    const Environment& environment;

    Point<float> lastMousePos;
    Component* lastComponentUnderMouse = nullptr;
    String lastTipUnderMouse;
    int millisecondsBeforeTipAppears = 500;
    int mouseClicks = 0;
    int mouseWheelMoves = 0;
    uint32 lastCompChangeTime = 0;
    uint32 lastHideTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterTooltipInfo)
};
} // namespace juce
