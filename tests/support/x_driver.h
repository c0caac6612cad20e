// Real mouse and key events on a virtual X server (XTest), for the end-to-end tests that drive
// the game's window as a person would. Header only: just the tests that link libXtst include it,
// and last, since Xlib's macros (Status, None, True) would rename the engine's own words.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/math.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ud::test {

inline void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

/// The game's window found by its title on an X display, and a mouse and keyboard on it; points
/// are the window's pixels with y up.
class XDriver {
 public:
  explicit XDriver(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~XDriver() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  /// Finds the window by its title, also inside a window manager's frames.
  bool find_window(const char* title, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (dpy_ && std::chrono::steady_clock::now() < until) {
      window_ = named(DefaultRootWindow(dpy_), title, 3);
      if (window_) return true;
      pause_for(0.1);
    }
    return false;
  }
  void move(Vec2 p) {
    int x = 0, y = 0;
    ::Window child;
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, window_, &a);
    XTranslateCoordinates(dpy_, window_, DefaultRootWindow(dpy_), static_cast<int>(p.x),
                          a.height - 1 - static_cast<int>(p.y), &x, &y, &child);
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XFlush(dpy_);
  }
  void button(bool down) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
    XFlush(dpy_);
  }
  void click(Vec2 p) {
    move(p);
    pause_for(0.05);
    button(true);
    pause_for(0.1);
    button(false);
  }
  void drag(Vec2 from, Vec2 to, int steps) {
    move(from);
    pause_for(0.05);
    button(true);
    for (int i = 1; i <= steps; ++i) {
      pause_for(0.05);
      move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
    }
    pause_for(0.1);
    button(false);
  }
  /// Presses (or releases) a key and leaves it so.
  void key_down(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, CurrentTime);
    XFlush(dpy_);
  }
  void key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XFlush(dpy_);
    pause_for(0.05);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XFlush(dpy_);
  }
  /// Gives the window another size, as a person dragging its border would.
  void resize(int width, int height) {
    XResizeWindow(dpy_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy_);
  }
  /// Moves and sizes the window as a window manager would (the top left corner in the root's
  /// pixels, y down).
  void move_resize(int x, int y, int width, int height) {
    XMoveResizeWindow(dpy_, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy_);
  }
  /// Where the window stands on the root and its size, in pixels, y down.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry geometry() {
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, window_, &a);
    Geometry g;
    ::Window child;
    XTranslateCoordinates(dpy_, window_, DefaultRootWindow(dpy_), 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
  }
  /// True once a window manager says it runs on the display (its check window on the root).
  bool window_manager_runs(double seconds) {
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      const bool found = XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, AnyPropertyType, &type,
                                            &format, &items, &after, &data) == Success &&
                         items > 0;
      if (data) XFree(data);
      if (found) return true;
      pause_for(0.1);
    }
    return false;
  }
  bool ok() const { return dpy_ != nullptr; }

 private:
  // The first window under `parent`, `depth` levels down at most, with that title; 0 if none.
  ::Window named(::Window parent, const char* title, int depth) {
    ::Window root_return, up, *children = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(dpy_, parent, &root_return, &up, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(dpy_, children[i], &name) && name) {
        if (std::string(name) == title) found = children[i];
        XFree(name);
      }
      if (!found && depth > 1) found = named(children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return found;
  }

  Display* dpy_;
  ::Window window_ = 0;
};

}  // namespace ud::test
