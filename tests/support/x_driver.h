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
  bool find_window(const char* title, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (dpy_ && std::chrono::steady_clock::now() < until) {
      ::Window root_return, parent, *children = nullptr;
      unsigned n = 0;
      XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_return, &parent, &children, &n);
      for (unsigned i = 0; i < n && !window_; ++i) {
        char* name = nullptr;
        if (XFetchName(dpy_, children[i], &name) && name) {
          if (std::string(name) == title) window_ = children[i];
          XFree(name);
        }
      }
      if (children) XFree(children);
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
  bool ok() const { return dpy_ != nullptr; }

 private:
  Display* dpy_;
  ::Window window_ = 0;
};

}  // namespace ud::test
