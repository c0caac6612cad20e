// The window: SDL2 video with a GL context through libepoxy, SDL events turned into the
// engine's input events, the display settings applied, and the variable-step frame loop.
#include "engine/backend/sdl/window.h"

#include <epoxy/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/stop_notice.h"
#include "engine/backend/sdl/audio_sdl.h"
#include "engine/backend/sdl/gamepads.h"
#include "engine/backend/sdl/gl_driver.h"
#include "engine/render/renderer.h"
#include "engine/text/text_render.h"
#include "platform/audio.h"
#include "platform/input.h"

namespace ud {

namespace {
// With neither vsync nor a target rate (nor one of 0, no cap), the desktop still does not need
// more than this.
constexpr int kDefaultFrameCap = 60;
// SDL_GetDisplayDPI cannot tell (no display, or a driver that does not know).
constexpr float kUnknownDpi = 160;

}  // namespace

struct Window::Impl : Engine::Backend {
  Engine* engine = nullptr;
  WindowOptions options;
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool gles = false;
  bool vsync = false;
  std::unique_ptr<TextEngine> text;
  std::unique_ptr<Renderer> renderer;
  bool sound_installed = false;

  // Input state: which small finger number each pointer holds.
  bool mouse_down = false;
  int mouse_finger = 0;
  Vec2 mouse_position;
  std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> touches;
  // Keys held for each control (Q and E both swap), the arrows held, the pads.
  int keys_held[kControlCount] = {};
  std::map<SDL_Keycode, Control> key_down_as;
  bool arrows[4] = {};  // left, right, down, up
  std::unique_ptr<Gamepads> pads;
  std::vector<InputEvent> pad_events;
  bool paused = false;
  int never_sleep_applied = -1;
  std::sig_atomic_t signal_seen = 0;

  uint64_t frames = 0;
  Status failure;
  // Performance-counter ticks at the start of the previous and the current frame.
  Uint64 last_frame = 0, frame_start = 0;
  bool frame();

  void render(Engine& e) override { renderer->render(e); }

  bool make_context(bool es, std::string& error) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);  // for the world pass
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const WindowPlacement at = sized({options.x, options.y, options.width, options.height});
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (on_a_display(at)) x = at.x, y = at.y;
    window = SDL_CreateWindow(options.title.c_str(), x, y, at.width, at.height, flags);
    if (!window) {
      error = SDL_GetError();
      return false;
    }
    gl = SDL_GL_CreateContext(window);
    if (!gl) {
      error = SDL_GetError();
      SDL_DestroyWindow(window);
      window = nullptr;
      return false;
    }
    gles = es;
    return true;
  }

  // The drawable's size in pixels and the display's density, as the game was last told them.
  int shown_width = 1, shown_height = 1;
  float shown_dpi = kUnknownDpi;

  // Reads the drawable's size (and with `with_dpi` the density); a change goes to the game as an
  // event of the input queue, so that a journal keeps it for the replay.
  void notice_display(bool with_dpi) {
    int w = 0, h = 0;
    float dpi = shown_dpi;
    read_display(with_dpi, w, h, dpi);
    if (w == shown_width && h == shown_height && dpi == shown_dpi) return;
    shown_width = w;
    shown_height = h;
    shown_dpi = dpi;
    push(InputEvent::resize(w, h, dpi));
  }
  void read_display(bool with_dpi, int& w, int& h, float& dpi) const {
    SDL_GL_GetDrawableSize(window, &w, &h);
    w = std::max(1, w);
    h = std::max(1, h);
    if (!with_dpi) return;
    int index = SDL_GetWindowDisplayIndex(window);
    if (index < 0 || SDL_GetDisplayDPI(index, &dpi, nullptr, nullptr) != 0 || !(dpi > 0)) dpi = kUnknownDpi;
  }

  // A replay's screen size is the journal's: the window takes it as well, once for each size the
  // journal asks for, and says once if it has not a while later (a window manager may refuse).
  int asked_width = 0, asked_height = 0;
  uint64_t asked_at = 0;
  bool refusal_told = false;
  void follow_display() {
    const DisplaySettings& d = engine->display();
    if (d.width == shown_width && d.height == shown_height) return;
    if (d.width == asked_width && d.height == asked_height) {
      if (!refusal_told && frames > asked_at + 30) {
        refusal_told = true;
        log_warning("window: the replay's screen is " + std::to_string(d.width) + "x" + std::to_string(d.height) +
                    " pixels, the window stays " + std::to_string(shown_width) + "x" +
                    std::to_string(shown_height) + ": the picture is drawn at the journal's size");
      }
      return;
    }
    asked_width = d.width;
    asked_height = d.height;
    asked_at = frames;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
      SDL_SetWindowFullscreen(window, 0);
      fullscreen_applied = engine->display().fullscreen = false;
    }
    // Window points to pixels as the drawable has them now (a high-density screen has more).
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    const double sx = static_cast<double>(shown_width) / std::max(1, ww);
    const double sy = static_cast<double>(shown_height) / std::max(1, wh);
    SDL_SetWindowSize(window, std::max(1, static_cast<int>(d.width / sx + 0.5)),
                      std::max(1, static_cast<int>(d.height / sy + 0.5)));
  }

  // A window's size as the game may ask for it: never smaller than a phone's screen on its side.
  static WindowPlacement sized(WindowPlacement p) {
    p.width = std::max(p.width, kLeastWidth);
    p.height = std::max(p.height, kLeastHeight);
    return p;
  }
  // True when `p` has a place and its top left part lies on a display connected now: a window
  // saved on a screen since unplugged would open where nobody sees it.
  static bool on_a_display(const WindowPlacement& p) {
    if (p.x == WindowPlacement::kUnplaced || p.y == WindowPlacement::kUnplaced) return false;
    const SDL_Rect grip{p.x, p.y, std::min(p.width, 100), std::min(p.height, 40)};
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect bounds{}, common{};
      if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&grip, &bounds, &common) &&
          common.w == grip.w && common.h == grip.h)
        return true;
    }
    return false;
  }
  static constexpr int kLeastWidth = 320, kLeastHeight = 180;

  // What the window was last set to, or found at, of the game's display settings.
  bool fullscreen_applied = false;
  WindowPlacement window_applied;
  bool vsync_wanted = true;

  // The window's own place and size, while it is a plain window: the settings follow the player
  // moving or resizing it.
  void notice_placement() {
    const DisplaySettings& d = engine->display();
    if (SDL_GetWindowFlags(window) &
        (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))
      return;
    if (d.fullscreen != fullscreen_applied) return;  // a switch the game asked for is on its way
    WindowPlacement p = d.window;
    SDL_GetWindowPosition(window, &p.x, &p.y);
    SDL_GetWindowSize(window, &p.width, &p.height);
    window_applied = p;
    engine->display().window = p;
  }

  void set_vsync(bool on) {
    vsync_wanted = on;
    vsync = on && SDL_GL_SetSwapInterval(1) == 0;
    if (!vsync) SDL_GL_SetSwapInterval(0);  // -1 under Xvfb, where it is 0 anyway
    vsync_verified = false;
    vsync_check_frames = 0;
  }

  void apply_settings() {
    DisplaySettings& d = engine->display();
    if (d.fullscreen != fullscreen_applied) {
      if (SDL_SetWindowFullscreen(window, d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
        fullscreen_applied = d.fullscreen;
        log_info(std::string("window: ") + (d.fullscreen ? "fullscreen" : "windowed"));
      } else {
        log_warning(std::string("window: cannot switch fullscreen: ") + SDL_GetError());
        d.fullscreen = fullscreen_applied;
      }
    }
    if (!d.fullscreen && !(d.window == window_applied)) {
      const WindowPlacement p = sized(d.window);
      SDL_SetWindowSize(window, p.width, p.height);
      if (on_a_display(p))
        SDL_SetWindowPosition(window, p.x, p.y);
      else if (p.x != window_applied.x || p.y != window_applied.y)
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      window_applied = d.window;
    }
    if (d.vsync != vsync_wanted) {
      set_vsync(d.vsync);
      log_info(std::string("window: vsync ") + (vsync ? "on" : d.vsync ? "asked for, not available" : "off"));
    }
    int never_sleep = engine->display().never_sleep ? 1 : 0;
    if (never_sleep == never_sleep_applied) return;
    if (never_sleep)
      SDL_DisableScreenSaver();
    else
      SDL_EnableScreenSaver();
    never_sleep_applied = never_sleep;
  }

  // Window points to screen pixels, (0, 0) at the bottom left, at the pixel's centre; in the size
  // the game is told last, since the frame that takes the event takes the resize before it.
  Vec2 from_window(int x, int y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    float sx = static_cast<float>(shown_width) / static_cast<float>(std::max(1, ww));
    float sy = static_cast<float>(shown_height) / static_cast<float>(std::max(1, wh));
    return {(static_cast<float>(x) + 0.5f) * sx,
            static_cast<float>(shown_height) - (static_cast<float>(y) + 0.5f) * sy};
  }
  Vec2 from_touch(float x, float y) const {
    return {x * static_cast<float>(shown_width), (1 - y) * static_cast<float>(shown_height)};
  }

  int free_finger(int preferred) const {
    auto used = [&](int id) {
      if (mouse_down && mouse_finger == id) return true;
      for (auto& [key, f] : touches)
        if (f == id) return true;
      return false;
    };
    if (!used(preferred)) return preferred;
    int id = 0;
    while (used(id)) ++id;
    return id;
  }

  void push(const InputEvent& e) { engine->input().push(e); }

  void set_paused(bool p) {
    if (p == paused) return;
    paused = p;
    push({p ? InputEvent::Kind::AppPause : InputEvent::Kind::AppResume, 0, TouchPhase::Began, {}});
  }

  void mouse_released(Vec2 at) {
    if (!mouse_down) return;
    push(InputEvent::touch(mouse_finger, TouchPhase::Ended, at));
    mouse_down = false;
  }

  // F11: the same switch as the options' (the settings say which it is now).
  void toggle_fullscreen() { engine->display().fullscreen = !fullscreen_applied; }

  static std::optional<Control> key_control(const SDL_Keysym& k) {
    switch (k.sym) {
      case SDLK_SPACE: return Control::Fire;
      case SDLK_r: return Control::Reload;
      case SDLK_z: return Control::Zoom;
      case SDLK_q:
      case SDLK_e: return Control::SwapWeapon;
      case SDLK_f:
      case SDLK_g: return Control::Flashbang;
      case SDLK_RETURN:
      case SDLK_KP_ENTER: return Control::Confirm;
      case SDLK_TAB: return (k.mod & KMOD_SHIFT) ? Control::FocusPrevious : Control::FocusNext;
      case SDLK_UP: return Control::FocusUp;
      case SDLK_DOWN: return Control::FocusDown;
      case SDLK_LEFT: return Control::FocusLeft;
      case SDLK_RIGHT: return Control::FocusRight;
      default: return std::nullopt;
    }
  }

  void control(Control c, bool down, InputSource source) {
    int& n = keys_held[static_cast<size_t>(c)];
    if (down && n++ == 0) push(InputEvent::control_event(c, true, source));
    if (!down && n > 0 && --n == 0) push(InputEvent::control_event(c, false, source));
  }

  void key(const SDL_Keysym& k, bool down) {
    if (k.sym == SDLK_LEFT || k.sym == SDLK_RIGHT || k.sym == SDLK_DOWN || k.sym == SDLK_UP) {
      arrows[k.sym == SDLK_LEFT ? 0 : k.sym == SDLK_RIGHT ? 1 : k.sym == SDLK_DOWN ? 2 : 3] = down;
      push(InputEvent::look({static_cast<float>(arrows[1] - arrows[0]), static_cast<float>(arrows[3] - arrows[2])},
                            InputSource::Keyboard));
    }
    if (down) {
      if (auto c = key_control(k)) {
        key_down_as[k.sym] = *c;
        control(*c, true, InputSource::Keyboard);
      }
      return;
    }
    // Up as the control it went down as (Shift may have changed since).
    auto it = key_down_as.find(k.sym);
    if (it == key_down_as.end()) return;
    control(it->second, false, InputSource::Keyboard);
    key_down_as.erase(it);
  }

  // The window lost the keyboard: what it held is let go, or Fire would stay down.
  void release_keys() {
    for (auto& [sym, c] : key_down_as) {
      keys_held[static_cast<size_t>(c)] = 1;
      control(c, false, InputSource::Keyboard);
    }
    key_down_as.clear();
    if (arrows[0] || arrows[1] || arrows[2] || arrows[3]) push(InputEvent::look({}, InputSource::Keyboard));
    for (bool& a : arrows) a = false;
  }

  void handle(const SDL_Event& e) {
    if (pads && pads->handle(e, pad_events)) {
      for (const InputEvent& p : pad_events) push(p);
      pad_events.clear();
      return;
    }
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        engine->request_quit();
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Touches arrive as finger events; SDL's copies of them as mouse events are ignored.
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.button.button == SDL_BUTTON_RIGHT) control(Control::Zoom, true, InputSource::Keyboard);
        if (e.button.button != SDL_BUTTON_LEFT) break;
        if (mouse_down) mouse_released(mouse_position);
        mouse_finger = free_finger(0);
        mouse_down = true;
        mouse_position = from_window(e.button.x, e.button.y);
        push(InputEvent::touch(mouse_finger, TouchPhase::Began, mouse_position));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down) break;
        mouse_position = from_window(e.motion.x, e.motion.y);
        if (!(e.motion.state & SDL_BUTTON_LMASK)) {
          mouse_released(mouse_position);  // the release happened where we could not see it
          break;
        }
        push(InputEvent::touch(mouse_finger, TouchPhase::Moved, mouse_position));
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) break;
        control(Control::SwapWeapon, true, InputSource::Keyboard);
        control(Control::SwapWeapon, false, InputSource::Keyboard);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.button.button == SDL_BUTTON_RIGHT) control(Control::Zoom, false, InputSource::Keyboard);
        if (e.button.button != SDL_BUTTON_LEFT) break;
        mouse_position = from_window(e.button.x, e.button.y);
        mouse_released(mouse_position);
        break;
      case SDL_FINGERDOWN: {
        auto key = std::make_pair(e.tfinger.touchId, e.tfinger.fingerId);
        if (auto it = touches.find(key); it != touches.end()) {
          push(InputEvent::touch(it->second, TouchPhase::Ended, from_touch(e.tfinger.x, e.tfinger.y)));
          touches.erase(it);
        }
        int id = free_finger(0);
        touches[key] = id;
        push(InputEvent::touch(id, TouchPhase::Began, from_touch(e.tfinger.x, e.tfinger.y)));
        break;
      }
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        auto it = touches.find(std::make_pair(e.tfinger.touchId, e.tfinger.fingerId));
        if (it == touches.end()) break;
        bool up = e.type == SDL_FINGERUP;
        push(InputEvent::touch(it->second, up ? TouchPhase::Ended : TouchPhase::Moved,
                               from_touch(e.tfinger.x, e.tfinger.y)));
        if (up) touches.erase(it);
        break;
      }
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) push(InputEvent::back_key());
        if (e.key.keysym.sym == SDLK_F11) toggle_fullscreen();
        key(e.key.keysym, true);
        break;
      case SDL_KEYUP:
        key(e.key.keysym, false);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        set_paused(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        set_paused(false);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            release_keys();
            set_paused(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: {
            set_paused(false);
            int x = 0, y = 0;
            if (mouse_down && !(SDL_GetMouseState(&x, &y) & SDL_BUTTON_LMASK)) mouse_released(from_window(x, y));
            break;
          }
          case SDL_WINDOWEVENT_CLOSE: engine->request_quit(); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            notice_display(true);
            notice_placement();
            break;
          default: break;
        }
        break;
      default:
        break;
    }
  }

  void screenshot(const char* why) {
    if (options.screenshot_path.empty()) return;
    Status s = write_png(options.screenshot_path, renderer->read_pixels());
    if (s && !options.world_screenshot_path.empty()) {
      s = write_png(options.world_screenshot_path, renderer->world_picture());
      if (s)
        log_info("screenshot " + options.world_screenshot_path + ": the 3D pass at " +
                 std::to_string(renderer->world_picture().width) + "x" +
                 std::to_string(renderer->world_picture().height));
    }
    if (!s) {
      log_error(s.reason());
      failure = s;
      return;
    }
    const DisplaySettings& d = engine->display();
    char line[160];
    std::snprintf(line, sizeof line, ": %dx%d, frame %llu at %.3f s (%s)", d.width, d.height,
                  static_cast<unsigned long long>(engine->frame_count()), engine->real_time(), why);
    log_info("screenshot " + options.screenshot_path + line);
  }

  // Some drivers accept a swap interval and then do not wait (offscreen EGL does not): after a
  // second's worth of frames at more than twice the refresh rate, the loop caps itself instead.
  Uint64 vsync_check_start = 0;
  uint64_t vsync_check_frames = 0;
  void check_vsync(Uint64 now, double freq) {
    if (!vsync || vsync_verified) return;
    if (vsync_check_frames++ == 0) {
      vsync_check_start = now;
      return;
    }
    const int refresh = refresh_rate();
    if (vsync_check_frames < static_cast<uint64_t>(refresh)) return;
    double seconds = static_cast<double>(now - vsync_check_start) / freq;
    double fps = static_cast<double>(vsync_check_frames - 1) / seconds;
    if (fps > 2.0 * refresh) {
      vsync = false;
      log_info("window: the buffer swaps do not wait for the display (" + std::to_string(static_cast<int>(fps)) +
               " fps); the loop keeps the frame rate itself");
    }
    vsync_check_frames = 0;
    vsync_check_start = 0;
    vsync_verified = true;
  }
  bool vsync_verified = false;

  // The refresh rate the swaps wait for, in Hz; 0 when they wait for nothing.
  int refresh_rate() const {
    if (!vsync) return 0;
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
  }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}

Result<std::unique_ptr<Window>> Window::open(Engine& engine, WindowOptions options) {
  using R = Result<std::unique_ptr<Window>>;
  std::unique_ptr<Window> w(new Window());
  Impl& m = *w->impl_;
  m.engine = &engine;
  m.options = std::move(options);
  // Requests count from here: one sent once the window has said it is up must not be lost.
  if (m.options.screenshot_signal) m.signal_seen = *m.options.screenshot_signal;

  // A finger is a finger: SDL must not copy touches into mouse events nor the other way round.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  // The display setting decides whether the screen may sleep, not SDL's default.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool driver_asked = asked && *asked;
#if defined(__linux__) && !defined(__ANDROID__)
  // Probing for a display that is not there only prints the libraries' complaints.
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (!driver_asked && !(x11 && *x11) && !(wayland && *wayland))
    return R::Error("no display (DISPLAY and WAYLAND_DISPLAY are empty)");
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return R::Error(std::string("cannot open a window (no display?): ") + SDL_GetError());
  m.video = true;
  // Left to itself SDL falls back to drivers that show nothing; only a test asks for those.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!driver_asked && (driver == "offscreen" || driver == "dummy"))
    return R::Error("no display (SDL found only its '" + driver + "' video driver)");

  std::string error;
  if (!m.make_context(false, error)) {
    std::string core_error = error;
    if (!m.make_context(true, error))
      return R::Error("no OpenGL 3.3 core context (" + core_error + ") nor OpenGL ES 3.0 (" + error + ")");
  }
  SDL_GL_MakeCurrent(m.window, m.gl);
  keep_gl_driver_loaded();
  m.set_vsync(engine.display().vsync);
  // The settings start as the window opened; where it stands comes back as the game's.
  m.fullscreen_applied = m.options.fullscreen;
  engine.display().fullscreen = m.options.fullscreen;
  m.window_applied = engine.display().window;
  m.notice_placement();

  auto text = TextEngine::create();
  if (!text) return R::Error("text: " + text.reason());
  m.text = std::move(*text);
  auto renderer = Renderer::create(*m.text, m.gles);
  if (!renderer) return R::Error("renderer: " + renderer.reason());
  m.renderer = std::move(*renderer);

  // The size before the first frame is set at once (a journal's display line takes it); later
  // ones are events.
  m.read_display(true, m.shown_width, m.shown_height, m.shown_dpi);
  DisplaySettings& d = engine.display();
  d.width = m.shown_width;
  d.height = m.shown_height;
  d.dpi = m.shown_dpi;
  log_info("window: " + std::to_string(d.width) + "x" + std::to_string(d.height) + " pixels, " +
           reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
           reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", vsync " + (m.vsync ? "on" : "off") +
           ", " + SDL_GetCurrentVideoDriver() + " video");

  if (m.options.sound) {
    // With no sound card the mixer logs one line and discards; the game plays on silent.
    m.sound_installed = true;
    engine.mixer().set_output(std::make_unique<SdlAudioOutput>());
  }
  m.pads = std::make_unique<Gamepads>();
  if (!m.pads->ok()) m.pads.reset();
  engine.set_backend(&m);
  // A required asset refused while the window is up is said in the window too, before it closes.
  if (!driver_asked || (driver != "offscreen" && driver != "dummy")) set_refusal_notice([window = m.window](const std::string& line) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Undead Days cannot start", line.c_str(), window);
  });
  return w;
}

void Window::tell_refusals_in_a_box() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return;
  set_refusal_notice([](const std::string& line) {
    // Where no box can be shown (no zenity nor X11 box), the line on stderr is all there is.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Undead Days cannot start", line.c_str(), nullptr);
  });
}

Window::~Window() {
  Impl& m = *impl_;
  if (m.window) set_refusal_notice(nullptr);
  if (m.engine) {
    m.engine->set_backend(nullptr);
    if (m.sound_installed) m.engine->mixer().set_output(nullptr);
  }
  m.pads.reset();
  m.renderer.reset();  // while its context is current
  m.text.reset();
  if (m.gl) SDL_GL_DeleteContext(m.gl);
  if (m.window) SDL_DestroyWindow(m.window);
  if (m.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

uint64_t Window::frames() const { return impl_->frames; }

size_t Window::uploaded_bytes() const { return impl_->renderer ? impl_->renderer->uploaded_bytes() : 0; }

size_t Window::drawn_triangles() const { return impl_->renderer ? impl_->renderer->drawn_triangles() : 0; }

bool Window::Impl::frame() {
  Engine& e = *engine;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) handle(ev);
  if (e.quit_requested()) return false;
  notice_display(false);
  apply_settings();

  frame_start = SDL_GetPerformanceCounter();
  const double dt = static_cast<double>(frame_start - last_frame) / freq;
  last_frame = frame_start;
  // The frame time goes through the input queue like a touch, so that a journal of the
  // queue replays the frames; the engine clamps a long stall to 1/3 s.
  e.input().push(InputEvent::frame_time(static_cast<float>(dt)));
  if (options.before_frame) options.before_frame();
  // A screenshot of this frame keeps its 3D pass as it is drawn: decided before the frame, from
  // the time it will end at.
  const double ends_at = e.real_time() + std::clamp(static_cast<float>(dt), 0.0f, Engine::kMaxFrameTime);
  const bool signalled = options.screenshot_signal && *options.screenshot_signal != signal_seen;
  bool at_time = options.screenshot_at >= 0 && ends_at >= options.screenshot_at;
  bool at_frame = options.screenshot_frame > 0 && e.frame_count() + 1 >= options.screenshot_frame;
  if (!options.world_screenshot_path.empty() && (signalled || at_time || at_frame)) renderer->keep_next_world_picture();
  e.step();
  ++frames;
  float strength = 0, seconds = 0;
  if (e.input().take_rumble(strength, seconds) && pads) pads->rumble(strength, seconds);
  if (options.follow_display) follow_display();

  if (signalled) {
    signal_seen = *options.screenshot_signal;
    screenshot("signal");
  }
  // A replay's frames take the journal's times, so the time is asked again once it has run.
  at_time = options.screenshot_at >= 0 && e.real_time() >= options.screenshot_at;
  at_frame = options.screenshot_frame > 0 && e.frame_count() >= options.screenshot_frame;
  if (at_time || at_frame) {
    screenshot(at_time ? "--at" : "--at-frame");
    e.request_quit();
  }
  SDL_GL_SwapWindow(window);
  check_vsync(SDL_GetPerformanceCounter(), freq);
  if (options.run_seconds >= 0 && e.real_time() >= options.run_seconds) e.request_quit();
  if (options.run_frames > 0 && frames >= options.run_frames) e.request_quit();
  return true;
}

Status Window::run() {
  Impl& m = *impl_;
  Engine& engine = *m.engine;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  m.last_frame = SDL_GetPerformanceCounter();
  while (!engine.quit_requested()) {
    if (!m.frame()) break;
    // The frame cap: the target rate where the swaps do not already hold it.
    int target = engine.display().target_frame_rate;
    int refresh = m.refresh_rate();
    int cap = target >= 0 ? target : (refresh > 0 ? 0 : kDefaultFrameCap);
    if (cap > 0 && (refresh == 0 || cap < refresh - 1)) {
      const Uint64 deadline = m.frame_start + static_cast<Uint64>(freq / cap);
      for (Uint64 now = SDL_GetPerformanceCounter(); now < deadline; now = SDL_GetPerformanceCounter()) {
        double left = static_cast<double>(deadline - now) / freq;
        SDL_Delay(left > 0.002 ? static_cast<Uint32>((left - 0.001) * 1000) : 0);
      }
    }
  }
  return m.failure;
}

Status Window::frame_now() {
  Impl& m = *impl_;
  if (m.last_frame == 0) m.last_frame = SDL_GetPerformanceCounter();
  m.frame();
  glFinish();
  return m.failure;
}

}  // namespace ud
