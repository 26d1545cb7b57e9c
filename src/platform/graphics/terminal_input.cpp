#include "platform/graphics/terminal_input.h"

#include <cstdlib>
#include <vector>

#include "platform/textwin/cp437.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/sequence_keys.h"

namespace kestrova {

namespace {

size_t keyOut(TerminalInput& out, int key, size_t used) {
  out = TerminalInput{};
  if (key != 0) {
    out.kind = TerminalInput::kKey;
    out.key = key;
  }
  return used;
}

// The application keypad's SS3 keys.
int keypadKey(char c) {
  switch (c) {
    case 'M': return kKeyEnter;
    case 'k': return '+';
    case 'm': return '-';
    case 'j': return '*';
    case 'o': return '/';
    case 'n': return '.';
    case 'l': return ',';
    default: break;
  }
  if (c >= 'p' && c <= 'y') return '0' + (c - 'p');
  return 0;
}

// "1;5" -> {1, 5}; empty fields are 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out(1, 0);
  for (char c : params) {
    if (c == ';') out.push_back(0);
    else if (c >= '0' && c <= '9' && out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
  }
  return out;
}

size_t csi(std::string_view b, bool complete, TerminalInput& out) {
  // ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final (0x40-0x7E).
  size_t i = 2;
  while (i < b.size() && static_cast<unsigned char>(b[i]) >= 0x20 && static_cast<unsigned char>(b[i]) <= 0x3F) ++i;
  if (i >= b.size()) return complete ? keyOut(out, 0, b.size()) : 0;
  const char final = b[i];
  const std::string_view params = b.substr(2, i - 2);
  const size_t used = i + 1;
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E)
    return keyOut(out, 0, used);  // not a sequence after all: drop it
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
    const std::vector<int> n = numbers(params.substr(1));
    if (n.size() < 3) return keyOut(out, 0, used);
    out = TerminalInput{};
    out.kind = TerminalInput::kMouse;
    const int code = n[0];
    if (code & 64) {
      // The wheel: 64 up, 65 down; 66 and 67 (sideways) are not used.
      if ((code & 3) > 1 || final != 'M') return keyOut(out, 0, used);
      out.action = TerminalInput::kWheel;
      out.wheel = (code & 1) ? -1 : 1;
      out.column = n[1] > 0 ? n[1] - 1 : 0;
      out.row = n[2] > 0 ? n[2] - 1 : 0;
      return used;
    }
    const int button = code & 3;
    out.button = button == 0 ? MouseButton::kLeft : button == 2 ? MouseButton::kRight : MouseButton::kMiddle;
    if (code & 32) out.action = TerminalInput::kMotion;
    else out.action = final == 'M' ? TerminalInput::kPress : TerminalInput::kRelease;
    if (button == 3 && out.action != TerminalInput::kMotion) return keyOut(out, 0, used);
    out.column = n[1] > 0 ? n[1] - 1 : 0;
    out.row = n[2] > 0 ? n[2] - 1 : 0;
    return used;
  }
  if ((!params.empty() && (params[0] == '?' || params[0] == '>')) || final == 't' || final == 'y') {
    out = TerminalInput{};
    out.kind = TerminalInput::kReply;
    out.reply.assign(b.substr(0, used));
    return used;
  }
  return keyOut(out, controlSequenceKey(params, final), used);
}

// ESC _ ... ESC \ (kitty's answers) and ESC P ... ESC \ (DCS).
size_t stringSequence(std::string_view b, bool complete, TerminalInput& out) {
  for (size_t i = 2; i + 1 < b.size(); ++i) {
    if (b[i] == '\x1b' && b[i + 1] == '\\') {
      out = TerminalInput{};
      out.kind = TerminalInput::kReply;
      out.reply.assign(b.substr(0, i + 2));
      return i + 2;
    }
  }
  if (b.size() > 4096 || complete) return keyOut(out, 0, b.size());
  return 0;
}

size_t utf8(std::string_view b, bool complete, TerminalInput& out) {
  const auto c0 = static_cast<unsigned char>(b[0]);
  const size_t length = c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 1;
  if (length == 1) return keyOut(out, 0, 1);  // a stray continuation byte
  if (b.size() < length) return complete ? keyOut(out, 0, b.size()) : 0;
  char32_t c = c0 & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    const auto ci = static_cast<unsigned char>(b[i]);
    if ((ci & 0xC0) != 0x80) return keyOut(out, 0, i);
    c = (c << 6) | (ci & 0x3F);
  }
  const int cp = unicodeToCp437(c);
  return keyOut(out, cp > 0 ? cp : 0, length);
}

}  // namespace

size_t decodeTerminalInput(std::string_view b, bool complete, TerminalInput& out) {
  out = TerminalInput{};
  if (b.empty()) return 0;
  const auto c = static_cast<unsigned char>(b[0]);
  if (c == 0x1b) {
    if (b.size() == 1) return complete ? keyOut(out, kKeyEsc, 1) : 0;
    const char next = b[1];
    if (next == '[') return csi(b, complete, out);
    if (next == '_' || next == 'P') return stringSequence(b, complete, out);
    if (next == 'O') {
      if (b.size() < 3) return complete ? keyOut(out, altKey('O'), 2) : 0;
      const int k = keypadKey(b[2]);
      return keyOut(out, k != 0 ? k : sequenceLetterKey(b[2], 0), 3);
    }
    if (next == 0x1b) return keyOut(out, kKeyEsc, 1);
    // Alt with a key comes as Esc and the key.
    if (const int alt = altKey(next)) return keyOut(out, alt, 2);
    return keyOut(out, kKeyEsc, 1);
  }
  if (c == '\r' || c == '\n') return keyOut(out, kKeyEnter, 1);
  if (c == 127 || c == 8) return keyOut(out, kKeyBackspace, 1);
  if (c < 0x80) return keyOut(out, c, 1);
  return utf8(b, complete, out);
}

}  // namespace kestrova
