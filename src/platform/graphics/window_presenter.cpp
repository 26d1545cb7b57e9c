#include "platform/graphics/window_presenter.h"

#include <cstdlib>

#if defined(KESTROVA_HAVE_SDL2)
#include "platform/graphics/sdl_functions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/display_probe.h"
#include "platform/graphics/picture_layout.h"
#include "platform/textwin/cp437.h"
#include "platform/textwin/key_reader.h"
#endif

namespace kestrova {

#if !defined(KESTROVA_HAVE_SDL2)

bool displayReachable() { return false; }
std::unique_ptr<Presenter> openWindowPresenter(Framebuffer&) { return nullptr; }
int dosKeyForSdl(int, int) { return 0; }

#else

namespace {

bool named(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr && *v != '\0';
}

// How long each display named may take to answer: both together stay well
// inside a second, after which the viewer goes on in the terminal.
constexpr int kDisplayProbeMs = 400;

// Function keys F1..F12 with their shift states, as the PC keyboard codes them.
int functionKey(int n, int mod) {
  const bool f11 = n >= 11;
  if (mod & KMOD_ALT) return f11 ? -(139 + n - 11) : -(104 + n - 1);
  if (mod & KMOD_CTRL) return f11 ? -(137 + n - 11) : -(94 + n - 1);
  if (mod & KMOD_SHIFT) return f11 ? -(135 + n - 11) : -(84 + n - 1);
  return f11 ? -(133 + n - 11) : -(59 + n - 1);
}

// The keypad's keys with Num Lock off: the cursor keys printed on them.
int keypadKey(int keycode) {
  switch (keycode) {
    case SDLK_KP_7: return kKeyHome;
    case SDLK_KP_8: return kKeyUp;
    case SDLK_KP_9: return kKeyPgUp;
    case SDLK_KP_4: return kKeyLeft;
    case SDLK_KP_5: return kKeyCentre;
    case SDLK_KP_6: return kKeyRight;
    case SDLK_KP_1: return kKeyEnd;
    case SDLK_KP_2: return kKeyDown;
    case SDLK_KP_3: return kKeyPgDn;
    case SDLK_KP_0: return kKeyIns;
    case SDLK_KP_PERIOD: return kKeyDel;
    default: return 0;
  }
}

// True when `renderer` draws through an OpenGL that runs on the processor
// (Mesa's llvmpipe, softpipe or swrast). Its context is the current one
// right after the renderer is made.
bool emulatedGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  if (name == nullptr) return false;
  const std::string n(reinterpret_cast<const char*>(name));
  return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
         n.find("swrast") != std::string::npos;
}

class WindowPresenter : public Presenter {
 public:
  explicit WindowPresenter(Framebuffer& fb) : Presenter(fb) { hasMouse_ = true; }
  ~WindowPresenter() override { close(); }

  bool start(const DisplayAnswer& answer) {
    // The program's own Ctrl-C handler stays in charge.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Of two displays named, only the one that answered is tried, unless the
    // user chose the video driver: the other could hold SDL up.
    if (!named("SDL_VIDEODRIVER") && answer.x11 != answer.wayland)
      SDL_SetHint(SDL_HINT_VIDEODRIVER, answer.x11 ? "x11" : "wayland");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Video stays up between windows (see close) unless the display changed.
    static std::string videoDisplay;
    const char* display = std::getenv("DISPLAY");
    const std::string now = display != nullptr ? display : "";
    if (SDL_WasInit(SDL_INIT_VIDEO) && now != videoDisplay) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Only a window on the display that answered is one the user sees: a
    // driver SDL falls back to (off screen, a console's) would keep the
    // viewer waiting on a window nobody can reach.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    videoDisplay = now;
    videoUp_ = true;
    const int w = framebuffer().width(), h = framebuffer().height();
    // As large as whole multiples of the mode allow on the desktop.
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
      scale = std::max(1, std::min((usable.w - 40) / w, (usable.h - 80) / h));
    if (!openWindow(w * scale, h * scale)) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // OpenGL that the processor emulates (a display without a GPU: Xvfb,
    // most remote desktops) runs a rasteriser of its own on every core, beside
    // the drawing threads, to show what SDL's own software renderer copies
    // straight into the window: that one is cheaper there. A renderer the
    // user asked SDL for by name is kept.
    if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && emulatedGl(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      if (!openWindow(w * scale, h * scale)) return false;
    }
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return false;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (texture_ == nullptr) return false;
    const Rgb* pal = framebuffer().palette();
    for (int i = 0; i < 256; ++i)
      argb_[i] = 0xFF000000u | (uint32_t{pal[i].r} << 16) | (uint32_t{pal[i].g} << 8) | pal[i].b;
    SDL_StartTextInput();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(window_);
    return true;
  }

  bool openWindow(int width, int height) {
    window_ = SDL_CreateWindow("Kestrova", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window_ == nullptr) return false;
    SDL_SetWindowMinimumSize(window_, std::min(framebuffer().width(), 320),
                             std::min(framebuffer().height(), 240));
    return true;
  }

  PresenterKind kind() const override { return PresenterKind::kWindow; }

  void close() override {
    if (reduced_ != nullptr) SDL_DestroyTexture(reduced_);
    reduced_ = nullptr;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    // The video subsystem stays up for the rest of the run: the next viewer
    // opens faster, and the X libraries SDL loads keep what they allocated
    // instead of being unloaded under it.
    if (videoUp_) {
      SDL_StopTextInput();
      SDL_PumpEvents();  // the window's last events go with it
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      videoUp_ = false;
    }
  }

 protected:
  void show(const Framebuffer& fb) override {
    if (texture_ == nullptr) return;
    layOut();
    // Smaller than the picture: reduced here, keeping its one-pixel lines
    // (the renderer's own scaling would drop most of them); else the
    // renderer enlarges the whole picture.
    const bool reduce = dest_.w < fb.width() || dest_.h < fb.height();
    SDL_Texture* texture = texture_;
    if (reduce) {
      if (reduced_ == nullptr || reducedW_ != dest_.w || reducedH_ != dest_.h) {
        if (reduced_ != nullptr) SDL_DestroyTexture(reduced_);
        reduced_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     dest_.w, dest_.h);
        reducedW_ = dest_.w;
        reducedH_ = dest_.h;
      }
      if (reduced_ != nullptr) {
        scalePicture(fb, dest_.w, dest_.h, reducedPixels_);
        copyPixels(reduced_, reducedPixels_.data(), dest_.w, dest_.h);
        texture = reduced_;
      }
    }
    if (texture == texture_) copyPixels(texture_, fb.pixels(), fb.width(), fb.height());
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture, nullptr, &dest_);
    SDL_RenderPresent(renderer_);
  }

  // Colour indexes, row by row, into a streaming texture of that size.
  void copyPixels(SDL_Texture* texture, const uint8_t* src, int width, int height) {
    void* raw = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &raw, &pitch) != 0) return;
    for (int y = 0; y < height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(raw) + static_cast<size_t>(y) * pitch);
      const uint8_t* s = src + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) row[x] = argb_[s[x]];
    }
    SDL_UnlockTexture(texture);
  }


  bool nextEvent(GraphicsEvent& event, int timeoutMs) override {
    if (window_ == nullptr) return false;
    if (closedByUser_) {
      // The window's close button: a poll during a drawing sees Esc once (the
      // drawing stops), and every wait afterwards Enter, which leaves.
      if (timeoutMs == 0) {
        if (escapeSent_) return false;
        escapeSent_ = true;
        event = key(kKeyEsc);
        return true;
      }
      event = key(kKeyEnter);
      return true;
    }
    SDL_Event e;
    const int got = timeoutMs == 0  ? SDL_PollEvent(&e)
                    : timeoutMs < 0 ? SDL_WaitEvent(&e)
                                    : SDL_WaitEventTimeout(&e, timeoutMs);
    if (!got) return false;
    event = GraphicsEvent{};
    switch (e.type) {
      case SDL_QUIT:
        closedByUser_ = true;
        return true;  // kNone: the next look delivers the keys above
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESIZED)
          needRepaint();
        return true;
      case SDL_KEYDOWN: {
        const int mod = e.key.keysym.mod;
        int code = dosKeyForSdl(e.key.keysym.sym, mod);
        if (code == 0 && !(mod & KMOD_NUM)) code = keypadKey(e.key.keysym.sym);
        // With Ctrl or Alt held the key is whole here; the text that may
        // follow it is the same key again.
        swallowText_ = (mod & (KMOD_CTRL | KMOD_ALT)) != 0;
        if (code != 0) event = key(code);
        return true;
      }
      case SDL_TEXTINPUT: {
        if (swallowText_) {
          swallowText_ = false;
          return true;
        }
        const int code = textKey(e.text.text);
        if (code != 0) event = key(code);
        return true;
      }
      case SDL_MOUSEMOTION:
        event.kind = GraphicsEvent::kMove;
        toMode(e.motion.x, e.motion.y, event);
        return true;
      case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) return true;  // sideways
        event.kind = GraphicsEvent::kWheel;
        event.wheel = steps;
        int wx = 0, wy = 0;
        SDL_GetMouseState(&wx, &wy);
        toMode(wx, wy, event);
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
            e.button.button != SDL_BUTTON_MIDDLE)
          return true;
        event.kind = e.type == SDL_MOUSEBUTTONDOWN ? GraphicsEvent::kPress : GraphicsEvent::kRelease;
        event.button = e.button.button == SDL_BUTTON_LEFT    ? MouseButton::kLeft
                       : e.button.button == SDL_BUTTON_RIGHT ? MouseButton::kRight
                                                             : MouseButton::kMiddle;
        toMode(e.button.x, e.button.y, event);
        return true;
      }
      default:
        return true;
    }
  }

  void moveCursor(int x, int y) override {
    if (window_ == nullptr) return;
    layOut();
    const Point at = pictureToWindow(layout_, x, y, framebuffer().width(), framebuffer().height());
    SDL_WarpMouseInWindow(window_, static_cast<int>(at.x / pointRatio_), static_cast<int>(at.y / pointRatio_));
  }

  void setCursorVisible(bool visible) override {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

 private:
  static GraphicsEvent key(int code) {
    GraphicsEvent e;
    e.kind = GraphicsEvent::kKey;
    e.key = code;
    return e;
  }

  // The first character typed, as its code page 437 byte.
  static int textKey(const char* utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    char32_t c = 0;
    if (s[0] < 0x80) c = s[0];
    else if ((s[0] & 0xE0) == 0xC0 && s[1]) c = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    else if ((s[0] & 0xF0) == 0xE0 && s[1] && s[2])
      c = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    else return 0;
    if (c >= 32 && c < 127) return static_cast<int>(c);
    const int b = unicodeToCp437(c);
    return b > 0 ? b : 0;
  }

  // The picture's place in the window: as large as fits at any scale, its
  // proportions kept, centred.
  void layOut() {
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ww, &wh);
    const int w = framebuffer().width(), h = framebuffer().height();
    layout_ = letterbox(ww, wh, w, h);
    dest_ = {layout_.x, layout_.y, layout_.width, layout_.height};
    // Mouse positions come in window points; the renderer may have more pixels.
    int pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &pw, &ph);
    pointRatio_ = pw > 0 ? static_cast<double>(ww) / pw : 1.0;
  }

  void toMode(int wx, int wy, GraphicsEvent& event) {
    layOut();
    const int px = static_cast<int>(wx * pointRatio_), py = static_cast<int>(wy * pointRatio_);
    const Point at = windowToPicture(layout_, px, py, framebuffer().width(), framebuffer().height());
    event.x = at.x;
    event.y = at.y;
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool videoUp_ = false;
  uint32_t argb_[256] = {};
  SDL_Rect dest_{0, 0, 0, 0};
  PictureLayout layout_;
  // The picture made smaller for a window smaller than it, its lines kept.
  SDL_Texture* reduced_ = nullptr;
  int reducedW_ = 0, reducedH_ = 0;
  std::vector<uint8_t> reducedPixels_;
  double pointRatio_ = 1.0;
  bool swallowText_ = false;
  bool closedByUser_ = false, escapeSent_ = false;
};

}  // namespace

// Without SDL2 there is no window, as in a build without it.
bool displayReachable() { return loadSdl() && probeDisplays(kDisplayProbeMs).any(); }

std::unique_ptr<Presenter> openWindowPresenter(Framebuffer& framebuffer) {
  if (!framebuffer.isOpen() || !loadSdl()) return nullptr;
  const DisplayAnswer answer = probeDisplays(kDisplayProbeMs);
  if (!answer.any()) return nullptr;
  auto p = std::make_unique<WindowPresenter>(framebuffer);
  if (!p->start(answer)) return nullptr;
  return p;
}

int dosKeyForSdl(int keycode, int mod) {
  switch (keycode) {
    case SDLK_ESCAPE: return kKeyEsc;
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return kKeyEnter;
    case SDLK_BACKSPACE: return kKeyBackspace;
    case SDLK_TAB: return (mod & KMOD_SHIFT) ? kKeyShiftTab : kKeyTab;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_HOME: return kKeyHome;
    case SDLK_END: return kKeyEnd;
    case SDLK_PAGEUP: return kKeyPgUp;
    case SDLK_PAGEDOWN: return kKeyPgDn;
    case SDLK_INSERT: return kKeyIns;
    case SDLK_DELETE: return kKeyDel;
    default: break;
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return functionKey(keycode - SDLK_F1 + 1, mod);
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    if (mod & KMOD_CTRL) return keycode - SDLK_a + 1;  // Ctrl-A = 1 ... Ctrl-C = 3
    if (mod & KMOD_ALT) return altKey(static_cast<char>('a' + (keycode - SDLK_a)));
  }
  if ((mod & KMOD_ALT) && keycode >= SDLK_0 && keycode <= SDLK_9)
    return altKey(static_cast<char>('0' + (keycode - SDLK_0)));
  return 0;  // printable keys come as text
}

#endif

}  // namespace kestrova
