/*
 * Shows the tooltip of the component under the mouse as centred text in a footer line instead of a
 * pop-up. A timer every 123 ms, started only when the mouse source is not touch, polls an
 * Environment for the mouse, clicks, wheel and time, and decides whether to show, change or hide
 * the text. The desktop environment reads these through JUCE's Desktop. The constructor taking a
 * reference uses an environment the caller owns, which must outlive this component.
 */
#include "ui/kit/FooterTooltipInfo.h"

namespace juce
{
namespace
{
class DesktopEnvironment : public FooterTooltipInfo::Environment
{
public:
    bool isTouchSource() const override { return source().isTouch(); }

    Component* componentUnderMouse() const override { return source().getComponentUnderMouse(); }

    Point<float> mouseScreenPosition() const override { return source().getScreenPosition(); }

    bool isMouseButtonDown() const override { return ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }

    int mouseClickCounter() const override { return Desktop::getInstance().getMouseButtonClickCounter(); }

    int mouseWheelCounter() const override { return Desktop::getInstance().getMouseWheelMoveCounter(); }

    uint32 now() const override { return Time::getApproximateMillisecondCounter(); }

    bool isForeground() const override
    {
        // Inside an app extension sandbox the process always counts as foreground.
        return SystemStats::isRunningInAppExtensionSandbox() || Process::isForegroundProcess();
    }

private:
    static MouseInputSource source() { return Desktop::getInstance().getMainMouseSource(); }
};
} // namespace

FooterTooltipInfo::FooterTooltipInfo() : FooterTooltipInfo(std::make_unique<DesktopEnvironment>())
{
}

FooterTooltipInfo::FooterTooltipInfo(std::unique_ptr<Environment> desktop)
    : Component("footertooltip"),
      ownEnvironment(std::move(desktop)),
      environment(*ownEnvironment)
{
    start();
}

FooterTooltipInfo::FooterTooltipInfo(const Environment& env) : Component("footertooltip"), environment(env)
{
    start();
}

void FooterTooltipInfo::start()
{
    addAndMakeVisible(label);
    label.setFont(Font(Font::getDefaultSansSerifFontName(), 13.0f, Font::plain));
    label.setJustificationType(Justification::centred);
    label.setColour(Label::textColourId, Colour(0xff00a0a0));

    if (! environment.isTouchSource())
        startTimer(123);
}

FooterTooltipInfo::~FooterTooltipInfo()
{
    hideTip();
}

void FooterTooltipInfo::mouseEnter(const MouseEvent&)
{
    hideTip();
}

void FooterTooltipInfo::paint(Graphics&)
{
}

void FooterTooltipInfo::resized()
{
    label.setBounds(getLocalBounds());
}

String FooterTooltipInfo::getTipFor(Component& component)
{
    // In the background, or while a button is held, there is no tip.
    if (! environment.isForeground() || environment.isMouseButtonDown())
        return {};

    auto* client = dynamic_cast<TooltipClient*>(&component);
    if (client == nullptr)
        return {};

    // While a modal component is open, only components it contains, or that it lets events reach,
    // get a tip.
    if (auto* modal = Component::getCurrentlyModalComponent())
        if (modal != &component && ! modal->isParentOf(&component)
            && ! modal->canModalEventBeSentToComponent(&component))
            return {};

    return client->getTooltip();
}

// The position is ignored, since the tip always appears in the footer line.
void FooterTooltipInfo::displayTip(Point<int>, const String& tip)
{
    label.setText(tip, dontSendNotification);
    setVisible(true);
    repaint();
}

void FooterTooltipInfo::hideTip()
{
    setVisible(false);
}

void FooterTooltipInfo::timerCallback()
{
    const uint32 now = environment.now();
    auto* newComp = environment.isTouchSource() ? nullptr : environment.componentUnderMouse();

    // The mouse over another window of the plug-in (a drop-down list) leaves the line as it is.
    if (newComp != nullptr && getParentComponent() != nullptr && newComp->getPeer() != getPeer())
        return;

    const String newTip = newComp != nullptr ? getTipFor(*newComp) : String();
    // The tip counts as changed when either the text or the component differs from the last tick.
    const bool tipChanged = newTip != lastTipUnderMouse || newComp != lastComponentUnderMouse;
    lastComponentUnderMouse = newComp;
    lastTipUnderMouse = newTip;

    const int clickCount = environment.mouseClickCounter();
    const int wheelCount = environment.mouseWheelCounter();
    // Counters that grew since the last tick mean at least one click or wheel move happened in
    // between.
    const bool mouseWasClicked = clickCount > mouseClicks || wheelCount > mouseWheelMoves;
    mouseClicks = clickCount;
    mouseWheelMoves = wheelCount;

    const auto pos = environment.mouseScreenPosition();
    // More than 12 pixels between ticks counts as quick movement. Like a change or a click, it
    // restarts the wait before a tip appears.
    const bool mouseMovedQuickly = pos.getDistanceFrom(lastMousePos) > 12.0f;
    lastMousePos = pos;

    if (tipChanged || mouseWasClicked || mouseMovedQuickly)
        lastCompChangeTime = now;

    // While the line is shown, or within 500 ms of hiding it, a changed tip replaces the text at
    // once with no delay.
    if (isVisible() || now < lastHideTime + 500)
    {
        if (newComp == nullptr || mouseWasClicked || newTip.isEmpty())
        {
            if (isVisible())
            {
                lastHideTime = now;
                // With a button held the line stays up, but lastHideTime is still renewed, so the
                // next tick tries again.
                if (! environment.isMouseButtonDown())
                    hideTip();
            }
        }
        else if (tipChanged)
        {
            displayTip(pos.roundToInt(), newTip);
        }
    }
    else if (newTip.isNotEmpty() && newComp != nullptr
             && now > lastCompChangeTime + (uint32) millisecondsBeforeTipAppears && newComp->isEnabled())
    {
        // Otherwise a tip appears only after the mouse has rested longer than
        // millisecondsBeforeTipAppears over an enabled component.
        displayTip(pos.roundToInt(), newTip);
    }
}
} // namespace juce
