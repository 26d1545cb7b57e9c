// The terminal presenter: the framebuffer inside the terminal through chafa,
// as kitty, sixel or iTerm2 images where the terminal shows pixels and as
// Unicode symbols elsewhere, with keys and mouse read from the terminal. It
// takes the terminal over from the text screen and gives it back exactly as
// it was. Compiled without chafa it never opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/presenter.h"

namespace kestrova {

enum class TerminalImages : uint8_t {
  kAsReported,  // what the terminal says it can show
  kSymbols,
  kSixel,
  kKitty,
  kIterm,
};
const char* terminalImagesName(TerminalImages images);  // "symbols", "sixel", ...

// What the terminal on standard input and output shows: KESTROVA_TERMINAL_IMAGES
// ("symbols", "sixel", "kitty", "iterm") when set, else what the environment
// and the terminal's answer to a device-attributes query say. kSymbols when
// it shows no pixels or there is no terminal.
TerminalImages detectTerminalImages();
// The answer is kept for the run; this forgets it, so the next asks again.
void forgetTerminalImages();
// True when both standard input and output are a terminal that shows pixels
// (and this build has the terminal presenter).
bool terminalShowsPixels();

// nullptr when standard input and output are not a terminal, or this build
// has no chafa.
std::unique_ptr<Presenter> openTerminalPresenter(Framebuffer& framebuffer, TerminalImages images);

// The bytes that write `overlay` as terminal text over a picture of
// `pictureWidth` x `pictureHeight` pixels shown on `pictureColumns` x
// `pictureRows` cells of a terminal of `columns` x `rows`: a framed box at
// the cell of its pixel (moved to fit), without the frame or in two columns
// when the terminal is too short for it. "" for an empty overlay.
std::string textOverlayBytes(const TextOverlay& overlay, int pictureWidth, int pictureHeight,
                             int pictureColumns, int pictureRows, int columns, int rows);

// The bytes that draw the framebuffer in `images` form on a terminal of
// `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels, from the top
// left cell; the picture keeps its proportions. For the benchmarks; "" without chafa.
std::string encodeTerminalFrame(const Framebuffer& framebuffer, TerminalImages images,
                                int columns, int rows, int cellWidth, int cellHeight);

}  // namespace kestrova
