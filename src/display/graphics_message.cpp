#include "display/graphics_message.h"

#include <algorithm>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "platform/graphics/framebuffer.h"

namespace kestrova {

namespace {

constexpr const char* kPrompt = ">>> Press any key to continue <<<";

}  // namespace

void showGraphicsMessage(const std::string& message) {
  Framebuffer& fb = graphicsScreen();
  Presenter* p = graphicsPresenter();
  if (!fb.isOpen()) return;
  // The error box's colours: its attribute's foreground for the frame and
  // the text, its background for the inside.
  const int attr = settings.errorTextColor & 0xFF;
  int ink = attr & 0x0F, paper = (attr >> 4) & 0x07;
  if (ink > fb.maxColor()) ink = 15;
  if (paper > fb.maxColor()) paper = 0;
  if (ink == paper) ink = paper == 15 ? 0 : 15;

  const int textWidth = static_cast<int>(std::max(message.size(), std::string(kPrompt).size())) * 8;
  const int width = std::min(fb.maxX(), textWidth + 40), height = 52;
  const int left = std::max(0, (fb.maxX() - width) / 2), top = std::max(0, (fb.maxY() - height) / 2);
  const int right = std::min(fb.maxX(), left + width), bottom = std::min(fb.maxY(), top + height);
  Image under;
  if (!fb.getImage(left, top, right, bottom, under)) return;

  const int colour = fb.color(), fill = fb.fillColor();
  const LineStyle style = fb.lineStyle();
  const uint16_t pattern = fb.linePattern();
  const WriteMode mode = fb.writeMode();
  const TextDirection direction = fb.textDirection();
  const int size = fb.textSize();
  const HorizontalJustify jx = fb.horizontalJustify();
  const VerticalJustify jy = fb.verticalJustify();

  fb.setWriteMode(WriteMode::kCopy);
  fb.setFillColor(paper);
  fb.bar(left, top, right, bottom);
  fb.setColor(ink);
  fb.setLineStyle(LineStyle::kSolid);
  fb.rectangle(left + 2, top + 2, right - 2, bottom - 2);
  fb.setTextStyle(TextDirection::kHorizontal, 1);
  fb.setTextJustify(HorizontalJustify::kCentre, VerticalJustify::kTop);
  const int middle = (left + right) / 2;
  fb.outTextXY(middle, top + 14, message);
  fb.outTextXY(middle, top + 32, kPrompt);

  if (p != nullptr) {
    if (p->showsTextOverlay()) {
      TextOverlay text;
      text.x = left;
      text.y = top;
      text.lines = {message, "", kPrompt};
      text.ink = ink;
      text.paper = paper;
      p->setTextOverlay(text);
    }
    p->present();
    p->flushKeys();
    // Any key or any button closes it.
    for (;;) {
      if (p->keyWaiting()) {
        p->readKey();
        break;
      }
      if (p->pressCount(MouseButton::kLeft) != 0 || p->pressCount(MouseButton::kRight) != 0 ||
          p->pressCount(MouseButton::kMiddle) != 0)
        break;
      p->waitInput(-1);
    }
  }

  if (p != nullptr && p->showsTextOverlay()) p->setTextOverlay(TextOverlay{});
  fb.putImage(left, top, under);
  fb.setColor(colour);
  fb.setFillColor(fill);
  fb.setLineStyle(style, pattern);
  fb.setWriteMode(mode);
  fb.setTextStyle(direction, size);
  fb.setTextJustify(jx, jy);
  if (p != nullptr) p->present();
}

HeldError::HeldError(int code) : code_(code), next_(errorPresenter()) {
  installed_ = setErrorPresenter(this);
}

HeldError::~HeldError() {
  setErrorPresenter(installed_);
}

bool HeldError::take(std::string& message) {
  if (!held_) return false;
  held_ = false;
  message = message_;
  return true;
}

void HeldError::showHeld() {
  std::string message;
  if (!take(message)) return;
  pushHelpCategory(errorEntry(code_).helpCategory);
  next_.presentError(code_, message);
  popHelpCategory();
}

void HeldError::presentError(int code, const std::string& message) {
  if (code == code_) {
    held_ = true;
    message_ = message;
    return;
  }
  next_.presentError(code, message);
}

void HeldError::presentStatus(const char* text) {
  next_.presentStatus(text);
}

}  // namespace kestrova
