// Under a bare virtual X server (xvfb-run) no window manager has registered
// its atoms, and the framework's windowing, which looks some of them up only
// if they exist, then sends requests with a null atom: an X error that ends
// the process unless the application installs its own error handler, as the
// framework does only for its own standalone applications. Registering the
// atoms before the framework connects makes the server look like a desktop's.
// The connection stays open: a bare server forgets its atoms when its last
// client leaves. (Kept in memory too, so a leak checker sees it held.)

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
[[gnu::used]] Display* const keptOpen = [] {
    Display* display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr)
        return display;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom(display, name, False);
    XSync(display, False);
    return display;
}();
} // namespace
