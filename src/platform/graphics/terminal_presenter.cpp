#include "platform/graphics/terminal_presenter.h"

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
bool terminalShowsPixels() { return false; }
std::unique_ptr<Presenter> openTerminalPresenter(Framebuffer&, TerminalImages) { return nullptr; }
std::string encodeTerminalFrame(const Framebuffer&, TerminalImages, int, int, int, int) { return {}; }

#endif

}  // namespace kestrova
