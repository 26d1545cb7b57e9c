// The two small questions every action asks: may an existing file be
// overwritten (a No/Yes pick list), and a Y/N answer typed in the current
// window. Without a terminal both take the safe answer, No, without waiting.
#pragma once

#include <string>

namespace kestrova {

// The help category current while the overwrite question is open.
constexpr int kOverwriteHelpCategory = 86;

// True when `path` names nothing yet, or the user chose "Yes" in the window
// " File Already Exists! " (rows 10..15, columns 8..72); false for "No", Esc
// or a window that cannot be opened.
bool confirmOverwrite(int frameAttr, int textAttr, int barAttr, const std::string& path);

// Waits for Y or N in either case, echoes the letter in upper case at the
// active window's cursor and returns true for Y. Every other key sounds the
// bell and is ignored. With nobody to answer (no terminal and no key waiting)
// it returns false at once.
bool askYesOrNo();

}  // namespace kestrova
