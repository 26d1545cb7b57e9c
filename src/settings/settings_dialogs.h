// What the parameter, communications and colour menus share: their windows
// in the settings' colours, the "Current Settings" panels beside them with
// values right-aligned, the choice lists, the number and text entries, how
// typed numbers are read, and a one-line notice box.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_record.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_window.h"
#include "ui/pick_list.h"

namespace kestrova {

// Set by the colour menu when it starts: the parameter menu then closes and
// is built again, so that it shows the new colours.
extern bool parameterMenuRebuild;

// A number field of a settings record, by its offset. The record is packed,
// so its fields are copied in and out, never bound to a reference.
template <typename T>
struct RecordField {
  std::size_t offset;
  T get(const SettingsRecord& record = settings) const {
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof value);
    return value;
  }
  void set(T value, SettingsRecord& record = settings) const {
    std::memcpy(reinterpret_cast<char*>(&record) + offset, &value, sizeof value);
  }
};
#define KESTROVA_FIELD(name) \
  (::kestrova::RecordField<decltype(::kestrova::SettingsRecord::name)>{offsetof(::kestrova::SettingsRecord, name)})

// A settings menu's window: the usual frame and colours, `title` centred on
// the top frame and `note` on the bottom frame at window column `noteColumn`,
// both in the bold text colour.
WindowId openMenuWindow(int top, int left, int bottom, int right, const char* title,
                        const char* note, int noteColumn);

// A menu item at inner row `row`, column `column`.
MenuItem menuItem(int row, int column, const char* text, char hotKey, int helpCategory,
                  std::function<void()> action, bool closeAfter = false);

// A "Current Settings" panel on screen rows top..bottom, columns 0..19.
WindowId openSettingsPanel(int top, int bottom);
// Inner column where every panel value ends.
constexpr int kPanelValueEnd = 16;
// Blanks inner row `row` of a panel and writes `text` (cut from the left
// when too long) so that it ends at kPanelValueEnd.
void writePanelValue(WindowId panel, int row, const std::string& text, int attr = kWindowAttr);

// A pick list on rows top..bottom, columns left..right in the settings'
// colours, the bar starting on `initial`. The chosen index, or -1 for Esc.
int chooseFrom(int top, int left, int bottom, int right, const std::vector<std::string>& items,
               int initial, const PickMove& onMove = {});
// "No" and "Yes" on rows top..top+3, columns 59..65, the bar on "Yes" when
// `value` is non-zero. 1 for Yes, 0 for No, -1 for Esc.
int chooseYesOrNo(int top, int value);

// A number or text entry: a window on rows top..top+2, columns 7..71 with
// `prompt` and a line of at most `maxLength` characters after it. True with
// the line in `text` when it was accepted with Enter and is not empty.
bool enterLine(int top, const char* prompt, int maxLength, std::string& text);

// A typed decimal number as the menus read it: leading blanks, a sign, digits
// with a decimal point and an exponent; text that does not start with a
// number reads as 0. Only that form: no "nan", "inf" or hexadecimal.
double readDecimal(std::string_view text);
// A typed whole number (leading blanks, a sign, digits); 0 when there is
// none; held to the range of long long instead of wrapping.
long long readInteger(std::string_view text);
// `text` without its leading and trailing blanks.
std::string trimBlanks(std::string_view text);

// A box with the lines of `text` centred, `title` on its top frame, that
// waits for a key (rows 10..15, columns 4..75).
void showNotice(const char* title, const std::string& text);

}  // namespace kestrova
