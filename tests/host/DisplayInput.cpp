#include "DisplayInput.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
Display* display()
{
    static Display* const connection = XOpenDisplay(nullptr);
    return connection;
}

// Windows come and go between two requests; an error about one that has
// gone is expected, so errors of the calls here are caught instead of ending
// the process (the default handler's way). The handler is the process's, so
// it is installed only for the span of a call.
class ScopedErrorTrap
{
public:
    ScopedErrorTrap() : previous(XSetErrorHandler(ignore)) {}
    ~ScopedErrorTrap()
    {
        XSync(display(), False);
        XSetErrorHandler(previous);
    }

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    XErrorHandler previous;
};
} // namespace

bool DisplayInput::isAvailable()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension(display(), &event, &error, &major, &minor);
}

juce::Rectangle<int> DisplayInput::screenBounds()
{
    const int screen = DefaultScreen(display());
    return { 0, 0, DisplayWidth(display(), screen), DisplayHeight(display(), screen) };
}

void DisplayInput::moveTo(juce::Point<int> position)
{
    XTestFakeMotionEvent(display(), -1, position.x, position.y, CurrentTime);
    XSync(display(), False);
}

void DisplayInput::press(juce::Point<int> position)
{
    moveTo(position);
    {
        // The window clicked gets the keyboard focus, as a window manager
        // gives it; the windows inside it that the pointer is over hear of it.
        const ScopedErrorTrap trap;
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (XQueryPointer(display(), DefaultRootWindow(display()), &root, &child, &rootX, &rootY, &x, &y, &buttons)
            && child != 0)
            XSetInputFocus(display(), child, RevertToPointerRoot, CurrentTime);
    }
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XSync(display(), False);
}

void DisplayInput::release()
{
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    XSync(display(), False);
}

void DisplayInput::click(juce::Point<int> position)
{
    press(position);
    release();
}

std::vector<unsigned long> DisplayInput::shownTopLevelWindows()
{
    const ScopedErrorTrap trap;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> shown;
    if (XQueryTree(display(), DefaultRootWindow(display()), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display(), children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back(children[i]);
    }
    XFree(children);
    return shown;
}

juce::Rectangle<int> DisplayInput::windowBounds(unsigned long window)
{
    const ScopedErrorTrap trap;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display(), window, &attributes) == 0)
        return {};
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

void DisplayInput::moveWindow(unsigned long window, juce::Point<int> topLeft)
{
    const ScopedErrorTrap trap;
    XMoveWindow(display(), window, topLeft.x, topLeft.y);
}

juce::Colour DisplayInput::pixelAt(juce::Point<int> position)
{
    const ScopedErrorTrap trap;
    XImage* image
        = XGetImage(display(), DefaultRootWindow(display()), position.x, position.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const auto pixel = XGetPixel(image, 0, 0);
    const auto channel = [&](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (juce::uint8)(((pixel >> shift) & mask) * 255 / (mask != 0 ? mask : 1));
    };
    const auto colour = juce::Colour(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
    XDestroyImage(image);
    return colour;
}
