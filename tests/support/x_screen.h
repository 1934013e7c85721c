// The X server as a person at it would see and use it, for the tests of windows that the sdl
// backend shows on the desktop (the splash): a connection of the test's own to the display
// named by DISPLAY, that finds a top-level window by its title, reads its place, takes a
// screenshot of part of the screen and types keys into a window.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ocutrax_test {

class XScreen {
  public:
    XScreen() = default;
    ~XScreen() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // Connects to the display DISPLAY names now; true once connected.
    bool open() {
        if (display_ == nullptr) {
            // A request about a window that has just gone (the splash closing) is no reason to
            // end the test program, as Xlib's own handler would.
            XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            display_ = XOpenDisplay(nullptr);
        }
        return display_ != nullptr;
    }

    struct Place {
        Window window = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool mapped = false;
    };

    // The window with this title among the screen's windows (0 when there is none), with its
    // place on the screen.
    Place find(const std::string& title) {
        XSync(display_, False);
        Place p;
        p.window = search(DefaultRootWindow(display_), title);
        XWindowAttributes a;
        if (p.window != 0 && XGetWindowAttributes(display_, p.window, &a) != 0) {
            Window child = 0;
            XTranslateCoordinates(display_, p.window, DefaultRootWindow(display_), 0, 0, &p.x, &p.y,
                                  &child);
            p.width = a.width;
            p.height = a.height;
            p.mapped = a.map_state == IsViewable;
        }
        return p;
    }

    // The screen's pixels in a rectangle as 0x00RRGGBB, row by row (empty when it cannot be
    // read).
    std::vector<uint32_t> screenshot(int x, int y, int width, int height) {
        XSync(display_, False);
        std::vector<uint32_t> out;
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return out;
        }
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                out.push_back(static_cast<uint32_t>(
                    ((p & image->red_mask) >> shift(image->red_mask)) << 16 |
                    ((p & image->green_mask) >> shift(image->green_mask)) << 8 |
                    ((p & image->blue_mask) >> shift(image->blue_mask))));
            }
        }
        XDestroyImage(image);
        return out;
    }

    // The icon the window shows as its own (_NET_WM_ICON): width, height, then 0xAARRGGBB pixels
    // row by row; empty when it has none.
    std::vector<uint32_t> icon(Window window) {
        std::vector<uint32_t> out;
        const Atom property = XInternAtom(display_, "_NET_WM_ICON", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, property, 0, 1 << 20, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            // Xlib hands 32-bit items back as longs.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                out.push_back(static_cast<uint32_t>(items[i]));
            }
        }
        if (data != nullptr) {
            XFree(data);
        }
        return out;
    }

    // A key going down (or up) in the window, as the keyboard would send it there.
    void key(Window window, KeySym symbol, bool down) {
        XKeyEvent e{};
        e.type = down ? KeyPress : KeyRelease;
        e.display = display_;
        e.window = window;
        e.root = DefaultRootWindow(display_);
        e.subwindow = None;
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(display_, symbol);
        XSendEvent(display_, window, True, down ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&e));
        XSync(display_, False);
    }

  private:
    static int shift(unsigned long mask) {
        int n = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++n;
        }
        return n;
    }

    Window search(Window parent, const std::string& title) {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) {
            return 0;
        }
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (title == name) {
                    found = children[i];
                }
                XFree(name);
            }
            if (found == 0) {
                found = search(children[i], title);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    Display* display_ = nullptr;
};

}  // namespace ocutrax_test
