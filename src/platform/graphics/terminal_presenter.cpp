#include "platform/graphics/terminal_presenter.h"

#include <cstdlib>
#include <cstring>

#if defined(KESTROVA_HAVE_CHAFA)
#include "platform/graphics/chafa_functions.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/graphics/picture_layout.h"
#include "platform/graphics/png_file.h"
#include "platform/graphics/terminal_input.h"
#include "platform/system/break_handler.h"
#include "platform/system/tick_clock.h"
#include "platform/textwin/cp437.h"
#include "platform/textwin/curses_backend.h"
#include "platform/textwin/text_screen.h"

extern char** environ;
#endif

namespace kestrova {

const char* terminalImagesName(TerminalImages images) {
  switch (images) {
    case TerminalImages::kAsReported: return "as reported";
    case TerminalImages::kSymbols: return "symbols";
    case TerminalImages::kSixel: return "sixel";
    case TerminalImages::kKitty: return "kitty";
    case TerminalImages::kIterm: return "iterm";
  }
  return "";
}

#if !defined(KESTROVA_HAVE_CHAFA)

TerminalImages detectTerminalImages() { return TerminalImages::kSymbols; }
void forgetTerminalImages() {}
bool terminalShowsPixels() { return false; }
std::unique_ptr<Presenter> openTerminalPresenter(Framebuffer&, TerminalImages) { return nullptr; }
std::string encodeTerminalFrame(const Framebuffer&, TerminalImages, int, int, int, int) { return {}; }
std::string textOverlayBytes(const TextOverlay&, int, int, int, int, int, int) { return {}; }

#else

namespace {

// Both ends on a terminal the text screen would take: a "dumb" one, or one
// the terminal database does not know, gets no escape sequences.
bool onTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && terminalTypeUsable();
}

bool writeAll(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(STDOUT_FILENO, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Sends `question` and collects the answer until `done` says it is all
// there or `timeoutMs` runs out. The terminal is put in non-canonical mode
// without echo for the time, whatever it was in.
template <typename Done>
std::string askTerminal(const std::string& question, int timeoutMs, Done done) {
  termios before{};
  const bool haveModes = tcgetattr(STDIN_FILENO, &before) == 0;
  if (haveModes) {
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  std::string answer;
  if (writeAll(question)) {
    const int64_t end = monotonicMilliseconds() + timeoutMs;
    while (!done(answer)) {
      const int64_t left = end - monotonicMilliseconds();
      if (left <= 0) break;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  if (haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &before);
  return answer;
}

bool hasDeviceAttributes(const std::string& s) {
  const size_t at = s.find("\x1b[?");
  return at != std::string::npos && s.find('c', at) != std::string::npos;
}

// Whether the primary device attributes ("ESC [ ? 62 ; 4 ; 22 c") list 4,
// sixel graphics.
bool reportsSixel(const std::string& s) {
  const size_t at = s.find("\x1b[?");
  if (at == std::string::npos) return false;
  const size_t end = s.find('c', at);
  std::string params = s.substr(at + 3, end - at - 3);
  size_t from = 0;
  while (from <= params.size()) {
    const size_t semi = params.find(';', from);
    const std::string field = params.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
    if (field == "4") return true;
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
  return false;
}

TerminalImages detectNow() {
  const std::string forced = envText("KESTROVA_TERMINAL_IMAGES");
  for (TerminalImages t : {TerminalImages::kSymbols, TerminalImages::kSixel, TerminalImages::kKitty,
                           TerminalImages::kIterm})
    if (forced == terminalImagesName(t)) return t;
  if (!onTerminal()) return TerminalImages::kSymbols;
  const std::string term = envText("TERM");
  if (term.empty() || term == "dumb") return TerminalImages::kSymbols;
  const bool multiplexer = !envText("TMUX").empty() || term.rfind("screen", 0) == 0 ||
                           term.rfind("tmux", 0) == 0;
  if (!multiplexer) {
    if (!envText("KITTY_WINDOW_ID").empty() || term == "xterm-kitty" || term == "xterm-ghostty")
      return TerminalImages::kKitty;
    const std::string program = envText("TERM_PROGRAM");
    if (program == "iTerm.app" || program == "WezTerm") return TerminalImages::kIterm;
  }
  // Ask: kitty's graphics query (terminals that do not know it ignore an APC
  // string; the Linux console does not, so it is not asked), then the device
  // attributes, which every terminal answers, so the wait ends with them.
  std::string question;
  const bool askKitty = !multiplexer && term != "linux";
  if (askKitty) question += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  question += "\x1b[c";
  const std::string answer = askTerminal(question, 1500, hasDeviceAttributes);
  if (askKitty && answer.find("\x1b_Gi=31;OK") != std::string::npos) return TerminalImages::kKitty;
  if (reportsSixel(answer)) return TerminalImages::kSixel;
  return TerminalImages::kSymbols;
}

TerminalImages& cachedImages() {
  static TerminalImages images = TerminalImages::kAsReported;
  return images;
}

struct Geometry {
  int columns = 80, rows = 25, cellWidth = 8, cellHeight = 16;
};

// The terminal's size in cells and, where it tells, the size of a cell in
// pixels; `cell` stands in when it does not.
Geometry terminalGeometry(const Geometry& cell) {
  Geometry g = cell;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    g.columns = ws.ws_col;
    g.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      g.cellWidth = std::max(1, ws.ws_xpixel / ws.ws_col);
      g.cellHeight = std::max(1, ws.ws_ypixel / ws.ws_row);
    }
  }
  return g;
}

// The picture's place on the terminal: cells from the top left, and the
// pixels handed to chafa for them.
struct Layout {
  int columns = 0, rows = 0;           // cells the picture covers
  int pixelWidth = 0, pixelHeight = 0;  // pixels drawn into them
  int cellWidth = 8, cellHeight = 8;    // pixels a cell takes of them
};

Layout layOut(const Framebuffer& fb, TerminalImages images, const Geometry& g) {
  Layout l;
  const double w = fb.width(), h = fb.height();
  if (images == TerminalImages::kSymbols) {
    // Cells are taller than wide: keep the picture's proportions in the
    // terminal's own cell shape, then draw 8 x 8 pixels a cell, the grid
    // chafa matches its symbols on.
    const double cellAspect = static_cast<double>(g.cellHeight) / g.cellWidth;
    int cols = g.columns;
    int rows = static_cast<int>(cols * h / w / cellAspect);
    if (rows > g.rows) {
      rows = g.rows;
      cols = static_cast<int>(rows * cellAspect * w / h);
    }
    l.columns = std::clamp(cols, 1, g.columns);
    l.rows = std::clamp(rows, 1, g.rows);
    l.cellWidth = l.cellHeight = 8;
    l.pixelWidth = l.columns * 8;
    l.pixelHeight = l.rows * 8;
    return l;
  }
  // Pixels: whole multiples of the mode when there is room, else smaller.
  // The last row stays free, so an image never scrolls the screen.
  const int areaW = g.columns * g.cellWidth, areaH = std::max(1, g.rows - 1) * g.cellHeight;
  const int whole = std::min(areaW / fb.width(), areaH / fb.height());
  if (whole >= 1) {
    l.pixelWidth = fb.width() * whole;
    l.pixelHeight = fb.height() * whole;
  } else {
    const double s = std::min(areaW / w, areaH / h);
    l.pixelWidth = std::max(1, static_cast<int>(w * s));
    l.pixelHeight = std::max(1, static_cast<int>(h * s));
  }
  l.cellWidth = g.cellWidth;
  l.cellHeight = g.cellHeight;
  l.columns = (l.pixelWidth + g.cellWidth - 1) / g.cellWidth;
  l.rows = (l.pixelHeight + g.cellHeight - 1) / g.cellHeight;
  return l;
}

// The framebuffer at `tw` x `th` as RGBA, its one-pixel lines kept when it
// is made smaller (scalePicture).
void scalePixels(const Framebuffer& fb, int tw, int th, std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> indexes;
  scalePicture(fb, tw, th, indexes);
  rgba.resize(indexes.size() * 4);
  const Rgb* pal = fb.palette();
  for (size_t i = 0; i < indexes.size(); ++i) {
    const Rgb& c = pal[indexes[i]];
    rgba[i * 4] = c.r;
    rgba[i * 4 + 1] = c.g;
    rgba[i * 4 + 2] = c.b;
    rgba[i * 4 + 3] = 255;
  }
}

// A terminal description with the sequences `images` needs: the detected
// one, completed from a terminal known to have them.
ChafaTermInfo* termInfoFor(TerminalImages images) {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, environ);
  const char* donor = nullptr;
  ChafaTermSeq needed = CHAFA_TERM_SEQ_RESET_TERMINAL_SOFT;
  if (images == TerminalImages::kSixel) {
    donor = "TERM=mlterm";
    needed = CHAFA_TERM_SEQ_BEGIN_SIXELS;
  } else if (images == TerminalImages::kKitty) {
    donor = "TERM=xterm-kitty";
    needed = CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1;
  } else if (images == TerminalImages::kIterm) {
    donor = "TERM_PROGRAM=iTerm.app";
    needed = CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE;
  }
  if (donor != nullptr && !chafa_term_info_have_seq(info, needed)) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s", donor);
    char* env[] = {entry, nullptr};
    ChafaTermInfo* source = chafa_term_db_detect(db, env);
    chafa_term_info_supplement(info, source);
    chafa_term_info_unref(source);
  }
  return info;
}

ChafaCanvasMode colourModeFor(TerminalImages images, ChafaTermInfo* info) {
  if (images != TerminalImages::kSymbols) return CHAFA_CANVAS_MODE_TRUECOLOR;
  const std::string colourTerm = envText("COLORTERM");
  if ((colourTerm == "truecolor" || colourTerm == "24bit") &&
      chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
    return CHAFA_CANVAS_MODE_TRUECOLOR;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256)) return CHAFA_CANVAS_MODE_INDEXED_256;
  return CHAFA_CANVAS_MODE_INDEXED_16;
}

std::string base64(const std::string& in) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (uint32_t{static_cast<uint8_t>(in[i])} << 16) |
                       (uint32_t{static_cast<uint8_t>(in[i + 1])} << 8) | static_cast<uint8_t>(in[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint32_t{static_cast<uint8_t>(in[i])} << 16;
    if (i + 1 < in.size()) v |= uint32_t{static_cast<uint8_t>(in[i + 1])} << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Kitty takes PNG files: a plot's frame is a few tens of kilobytes that way
// instead of the megabytes of raw pixels, which matters over SSH. The
// terminal scales it to the cells given; it is sent in chunks of 4096.
std::string kittyFrame(const Framebuffer& fb, const Layout& l) {
  const std::string data = base64(pngBytes(fb));
  if (data.empty()) return {};
  std::string out;
  constexpr size_t kChunk = 4096;
  for (size_t at = 0; at < data.size(); at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out += "\x1b_G";
    if (at == 0)
      out += "a=T,f=100,q=2,C=1,c=" + std::to_string(l.columns) + ",r=" + std::to_string(l.rows) + ",";
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, kChunk);
    out += "\x1b\\";
  }
  return out;
}

// Encodes one frame: the cursor to the top left, then the picture.
std::string encodeFrame(const Framebuffer& fb, TerminalImages images, const Layout& l,
                        ChafaTermInfo* info, ChafaCanvasMode colourMode, std::vector<uint8_t>& rgba) {
  if (images == TerminalImages::kKitty) {
    std::string png = kittyFrame(fb, l);
    if (!png.empty()) return "\x1b[H\x1b_Ga=d,d=a,q=2\x1b\\" + png;
  }
  scalePixels(fb, l.pixelWidth, l.pixelHeight, rgba);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, l.columns, l.rows);
  chafa_canvas_config_set_cell_geometry(config, l.cellWidth, l.cellHeight);
  chafa_canvas_config_set_canvas_mode(config, colourMode);
  ChafaPixelMode pixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
  if (images == TerminalImages::kSixel) pixelMode = CHAFA_PIXEL_MODE_SIXELS;
  if (images == TerminalImages::kKitty) pixelMode = CHAFA_PIXEL_MODE_KITTY;
  if (images == TerminalImages::kIterm) pixelMode = CHAFA_PIXEL_MODE_ITERM2;
  chafa_canvas_config_set_pixel_mode(config, pixelMode);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  if (pixelMode == CHAFA_PIXEL_MODE_SYMBOLS) {
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                              CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_DIAGONAL |
                                              CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF));
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    chafa_canvas_config_set_work_factor(config, 0.5f);
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), l.pixelWidth,
                               l.pixelHeight, l.pixelWidth * 4);
  GString* printed = chafa_canvas_print(canvas, info);
  std::string frame = "\x1b[H";
  if (images == TerminalImages::kKitty) frame += "\x1b_Ga=d,d=a,q=2\x1b\\";  // the last frame goes
  frame.append(printed->str, printed->len);
  frame += "\x1b[0m";
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return frame;
}

// Code page 437 bytes as UTF-8.
std::string utf8Of(const std::string& cp437) {
  std::string out;
  for (unsigned char ch : cp437) {
    const char32_t c = ch < 0x80 ? ch : cp437ToUnicode(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A standard colour (the PC's order) as the terminal's SGR colour.
int ansiColour(int standard) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int c = standard & 15;
  return c < 8 ? kAnsi[c] : 60 + kAnsi[c - 8];
}

}  // namespace

std::string textOverlayBytes(const TextOverlay& o, int pictureWidth, int pictureHeight, int pictureColumns,
                             int pictureRows, int columns, int rows) {
  if (o.empty() || columns < 4 || rows < 2) return {};
  std::vector<std::string> lines = o.lines;
  std::size_t longest = o.title.size() + 4;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  // Framed when it fits; else without the frame; else in two columns.
  bool framed = lines.size() + 2 <= static_cast<std::size_t>(rows);
  if (!framed && lines.size() + 1 > static_cast<std::size_t>(rows) && lines.size() > 1) {
    const std::size_t half = (lines.size() + 1) / 2;
    std::size_t left = 0;
    for (std::size_t i = 0; i < half; ++i) left = std::max(left, lines[i].size());
    std::vector<std::string> two;
    for (std::size_t i = 0; i < half; ++i) {
      std::string l = lines[i];
      l.resize(left + 2, ' ');
      if (half + i < lines.size()) l += lines[half + i];
      two.push_back(l);
    }
    lines = two;
    longest = o.title.size();
    for (const std::string& l : lines) longest = std::max(longest, l.size());
  }
  const int inner = static_cast<int>(std::min<std::size_t>(longest + 2, static_cast<std::size_t>(columns - (framed ? 2 : 0))));
  const int boxW = inner + (framed ? 2 : 0);
  const int boxH = static_cast<int>(std::min<std::size_t>(lines.size() + (framed ? 2 : 1), static_cast<std::size_t>(rows)));
  int col = pictureWidth > 0 ? static_cast<int>(1LL * o.x * pictureColumns / pictureWidth) : 0;
  int row = pictureHeight > 0 ? static_cast<int>(1LL * o.y * pictureRows / pictureHeight) : 0;
  col = std::clamp(col, 0, std::max(0, columns - boxW));
  row = std::clamp(row, 0, std::max(0, rows - boxH));
  std::string out = "\x1b[0;" + std::to_string(30 + ansiColour(o.ink)) + ";" + std::to_string(40 + ansiColour(o.paper)) + "m";
  auto at = [&](int r) { out += "\x1b[" + std::to_string(row + r + 1) + ";" + std::to_string(col + 1) + "H"; };
  auto padded = [&](const std::string& text, int width) {
    std::string t = text.substr(0, static_cast<std::size_t>(std::max(0, width)));
    t.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
    return utf8Of(t);
  };
  int r = 0;
  if (framed) {
    at(r++);
    std::string top = "\u250C";
    const int titleAt = (inner - static_cast<int>(o.title.size()) - 2) / 2;
    for (int i = 0; i < inner;) {
      if (!o.title.empty() && i == titleAt) {
        top += " " + utf8Of(o.title) + " ";
        i += static_cast<int>(o.title.size()) + 2;
        continue;
      }
      top += "\u2500";
      ++i;
    }
    top += "\u2510";
    out += top;
  } else {
    at(r++);
    out += padded(o.title, inner);
  }
  for (const std::string& l : lines) {
    if (r >= boxH - (framed ? 1 : 0)) break;
    at(r++);
    out += framed ? "\u2502" + padded(" " + l, inner) + "\u2502" : padded(" " + l, inner);
  }
  if (framed) {
    at(r);
    out += "\u2514";
    for (int i = 0; i < inner; ++i) out += "\u2500";
    out += "\u2518";
  }
  out += "\x1b[0m";
  return out;
}

namespace {

// SIGWINCH reaches a wait through a pipe; the handler that was there (the
// terminal library's) still runs.
int winchPipe[2] = {-1, -1};
struct sigaction previousWinch;

void onWinch(int signal) {
  const int saved = errno;
  if (winchPipe[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(winchPipe[1], &c, 1);
  }
  if (previousWinch.sa_handler != SIG_DFL && previousWinch.sa_handler != SIG_IGN &&
      previousWinch.sa_handler != nullptr)
    previousWinch.sa_handler(signal);
  errno = saved;
}

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1003l\x1b[?1006l\x1b[?1002l\x1b[?1000l";

class TerminalPresenter : public Presenter {
 public:
  explicit TerminalPresenter(Framebuffer& fb) : Presenter(fb) { hasMouse_ = true; }
  ~TerminalPresenter() override { close(); }

  bool start(TerminalImages images) {
    if (!onTerminal()) return false;
    images_ = images == TerminalImages::kAsReported ? detectTerminalImages() : images;
    // The text screen keeps its cells and paints nothing until the end; when
    // curses runs, it also owns the alternate screen, which stays.
    ownScreen_ = !screenShown();
    suspendTextScreen();
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
      resumeTextScreen();
      return false;
    }
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_lflag |= ISIG;  // Ctrl-C stays the break
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    raw.c_oflag |= OPOST | ONLCR;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    active_ = true;

    // What the break handler must undo now comes first.
    previousReset_ = breakTerminalReset();
    breakReset_ = std::string("\x1b[?1016l") + kMouseOff + "\x1b[0m";
    if (images_ == TerminalImages::kKitty) breakReset_ += "\x1b_Ga=d,d=a,q=2\x1b\\";
    if (ownScreen_) breakReset_ += "\x1b[2J\x1b[H\x1b[?1049l\x1b[?25h";
    if (previousReset_ != nullptr) breakReset_ += previousReset_;
    setBreakTerminalReset(breakReset_.c_str());
    if (ownScreen_) setBreakTerminalModes(STDIN_FILENO, &saved_);

    if (pipe(winchPipe) == 0) {
      fcntl(winchPipe[0], F_SETFL, O_NONBLOCK);
      fcntl(winchPipe[1], F_SETFL, O_NONBLOCK);
      fcntl(winchPipe[0], F_SETFD, FD_CLOEXEC);
      fcntl(winchPipe[1], F_SETFD, FD_CLOEXEC);
      struct sigaction action = {};
      action.sa_handler = onWinch;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(SIGWINCH, &action, &previousWinch);
    }

    info_ = termInfoFor(images_);
    colourMode_ = colourModeFor(images_, info_);
    if (images_ != TerminalImages::kSymbols) askPixelDetails();
    geometry_ = terminalGeometry(cell_);
    layout_ = layOut(framebuffer(), images_, geometry_);
    std::string enter = ownScreen_ ? "\x1b[?1049h" : "";
    enter += "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
    enter += kMouseOn;
    if (pixelMouse_) enter += "\x1b[?1016h";
    writeAll(enter);
    return true;
  }

  PresenterKind kind() const override { return PresenterKind::kTerminal; }

  void close() override {
    if (!active_) return;
    active_ = false;
    std::string leave = pixelMouse_ ? "\x1b[?1016l" : "";
    leave += kMouseOff;
    leave += "\x1b[0m";
    if (images_ == TerminalImages::kKitty) leave += "\x1b_Ga=d,d=a,q=2\x1b\\";
    leave += "\x1b[2J\x1b[H";
    if (ownScreen_) leave += "\x1b[?1049l\x1b[?25h";
    writeAll(leave);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    if (winchPipe[0] >= 0) {
      sigaction(SIGWINCH, &previousWinch, nullptr);
      ::close(winchPipe[0]);
      ::close(winchPipe[1]);
      winchPipe[0] = winchPipe[1] = -1;
    }
    setBreakTerminalReset(previousReset_);
    if (ownScreen_) setBreakTerminalModes(-1, nullptr);
    if (info_ != nullptr) chafa_term_info_unref(info_);
    info_ = nullptr;
    resumeTextScreen();
  }

 protected:
  void show(const Framebuffer& fb) override {
    if (!active_) return;
    std::string frame = encodeFrame(fb, images_, layout_, info_, colourMode_, rgba_);
    if (showsTextOverlay())
      frame += textOverlayBytes(overlay_, fb.width(), fb.height(), layout_.columns, layout_.rows,
                                geometry_.columns, geometry_.rows);
    writeAll(frame);
  }

  bool showsTextOverlay() const override { return images_ == TerminalImages::kSymbols; }

  // The cells the text stood on beside the picture are cleared; the frame
  // after it paints the picture again.
  void overlayChanged() override {
    if (active_ && showsTextOverlay()) writeAll("\x1b[0m\x1b[2J");
  }

  bool nextEvent(GraphicsEvent& event, int timeoutMs) override {
    if (!active_) return false;
    event = GraphicsEvent{};
    const int64_t deadline = timeoutMs > 0 ? monotonicMilliseconds() + timeoutMs : 0;
    for (;;) {
      if (takeBuffered(event, false)) return true;
      int wait = timeoutMs;
      if (timeoutMs > 0) wait = static_cast<int>(std::max<int64_t>(0, deadline - monotonicMilliseconds()));
      // A sequence cut in two by the line: the rest comes at once or never.
      if (!pending_.empty()) wait = wait < 0 ? 40 : std::min(wait, 40);
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {winchPipe[0], POLLIN, 0}};
      const int n = poll(fds, winchPipe[0] >= 0 ? 2 : 1, wait);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // An unfinished sequence that has waited long enough is taken as it is
        // (a lone Esc is the Esc key); a poll leaves a fresh one for later.
        if (!pending_.empty() && (timeoutMs != 0 || monotonicMilliseconds() - pendingSince_ >= 40)) {
          if (takeBuffered(event, true)) return true;
          continue;
        }
        return false;
      }
      if (winchPipe[0] >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(winchPipe[0], drain, sizeof drain) > 0) {
        }
        geometry_ = terminalGeometry(cell_);
        layout_ = layOut(framebuffer(), images_, geometry_);
        writeAll("\x1b[0m\x1b[2J");
        needRepaint();
        return true;  // kNone: the picture is shown again
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        char buffer[512];
        if (fds[0].revents & POLLNVAL) hangUpNow();  // standard input closed under us
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
          if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          // The terminal is gone (end of file, EIO, closed): the program ends
          // as a hang-up ends it, rather than ask again and again.
          hangUpNow();
        }
        if (pending_.empty()) pendingSince_ = monotonicMilliseconds();
        pending_.append(buffer, static_cast<size_t>(got));
      }
    }
  }

 private:
  // For images: the cell size in pixels (when the terminal's size does not
  // give it) and whether the mouse can report pixels (SGR-Pixels mode), in
  // one question that ends with the device attributes every terminal sends.
  void askPixelDetails() {
    cell_.cellWidth = 10;
    cell_.cellHeight = 20;
    winsize ws{};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0;
    const std::string a = askTerminal(std::string(sized ? "" : "\x1b[16t") + "\x1b[?1016$p\x1b[c", 1500,
                                      hasDeviceAttributes);
    const size_t at = a.find("\x1b[6;");
    int h = 0, w = 0;
    if (at != std::string::npos && std::sscanf(a.c_str() + at, "\x1b[6;%d;%dt", &h, &w) == 2 && h > 0 &&
        w > 0) {
      cell_.cellWidth = w;
      cell_.cellHeight = h;
    }
    pixelMouse_ = a.find("\x1b[?1016;1$y") != std::string::npos || a.find("\x1b[?1016;2$y") != std::string::npos;
  }

  // Decodes one input from the bytes read so far; `complete` takes an
  // unfinished sequence as it stands.
  bool takeBuffered(GraphicsEvent& event, bool complete) {
    while (!pending_.empty()) {
      TerminalInput in;
      const size_t used = decodeTerminalInput(pending_, complete, in);
      if (used == 0) return false;
      pending_.erase(0, used);
      if (in.kind == TerminalInput::kKey) {
        event.kind = GraphicsEvent::kKey;
        event.key = in.key;
        return true;
      }
      if (in.kind == TerminalInput::kMouse) {
        event.kind = in.action == TerminalInput::kPress     ? GraphicsEvent::kPress
                     : in.action == TerminalInput::kRelease ? GraphicsEvent::kRelease
                     : in.action == TerminalInput::kWheel   ? GraphicsEvent::kWheel
                                                            : GraphicsEvent::kMove;
        event.button = in.button;
        event.wheel = in.wheel;
        const Framebuffer& fb = framebuffer();
        if (pixelMouse_) {  // the terminal reports pixels of the picture
          event.x = std::clamp(static_cast<int>(1LL * in.column * fb.width() / layout_.pixelWidth), 0, fb.maxX());
          event.y = std::clamp(static_cast<int>(1LL * in.row * fb.height() / layout_.pixelHeight), 0, fb.maxY());
          return true;
        }
        // The middle of the cell, in mode pixels.
        event.x = std::clamp(static_cast<int>((2LL * in.column + 1) * fb.width() * layout_.cellWidth /
                                              (2LL * layout_.pixelWidth)), 0, fb.maxX());
        event.y = std::clamp(static_cast<int>((2LL * in.row + 1) * fb.height() * layout_.cellHeight /
                                              (2LL * layout_.pixelHeight)), 0, fb.maxY());
        return true;
      }
      if (complete) complete = false;  // only the first unfinished one
    }
    return false;
  }

  TerminalImages images_ = TerminalImages::kSymbols;
  bool active_ = false, ownScreen_ = false;
  termios saved_{};
  const char* previousReset_ = nullptr;
  std::string breakReset_;
  ChafaTermInfo* info_ = nullptr;
  ChafaCanvasMode colourMode_ = CHAFA_CANVAS_MODE_INDEXED_256;
  Geometry cell_;  // cell size when the terminal's size gives none
  Geometry geometry_;
  Layout layout_;
  bool pixelMouse_ = false;
  std::string pending_;
  int64_t pendingSince_ = 0;
  std::vector<uint8_t> rgba_;
};

}  // namespace

TerminalImages detectTerminalImages() {
  // Without chafa the terminal shows symbols, as a build without it does.
  if (!loadChafa()) return TerminalImages::kSymbols;
  TerminalImages& cached = cachedImages();
  if (cached == TerminalImages::kAsReported || !envText("KESTROVA_TERMINAL_IMAGES").empty())
    cached = detectNow();
  return cached;
}

void forgetTerminalImages() { cachedImages() = TerminalImages::kAsReported; }

bool terminalShowsPixels() {
  return loadChafa() && onTerminal() && detectTerminalImages() != TerminalImages::kSymbols;
}

std::unique_ptr<Presenter> openTerminalPresenter(Framebuffer& framebuffer, TerminalImages images) {
  if (!framebuffer.isOpen() || !onTerminal() || !loadChafa()) return nullptr;
  auto p = std::make_unique<TerminalPresenter>(framebuffer);
  if (!p->start(images)) return nullptr;
  return p;
}

std::string encodeTerminalFrame(const Framebuffer& framebuffer, TerminalImages images, int columns,
                                int rows, int cellWidth, int cellHeight) {
  if (!framebuffer.isOpen() || images == TerminalImages::kAsReported || !loadChafa()) return {};
  Geometry g;
  g.columns = std::max(1, columns);
  g.rows = std::max(1, rows);
  g.cellWidth = std::max(1, cellWidth);
  g.cellHeight = std::max(1, cellHeight);
  ChafaTermInfo* info = termInfoFor(images);
  std::vector<uint8_t> rgba;
  std::string frame =
      encodeFrame(framebuffer, images, layOut(framebuffer, images, g), info, colourModeFor(images, info), rgba);
  chafa_term_info_unref(info);
  return frame;
}

#endif

}  // namespace kestrova
