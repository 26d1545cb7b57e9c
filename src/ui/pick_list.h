// The pick list: every choice the program offers from a list (yes/no, the
// settings lists, colours, plotters, printers, files) goes through it. Items
// run across the rows of a text window, paged, with keys, mouse and page notes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textwin/text_window.h"

namespace kestrova {

// Where a pick list opens and in which colours. With right == -1 the window
// is made just wide enough for one column of items.
struct PickWindow {
  int top = 0, left = 0, bottom = 0, right = -1;
  Frame frame = Frame::kSingle;
  int frameAttr = 7, textAttr = 7, barAttr = 0x70;
};

// Called once after the window opens, to put a title or a note on its frame.
using PickDecoration = std::function<void(WindowId window)>;
// Called with the index under the bar when the list is first drawn and each
// time the bar moves to another item (a live preview of the choice).
using PickMove = std::function<void(int current)>;

// What a pick list reports beside its result.
constexpr int kPickChosen = 1;     // the result is the chosen index
constexpr int kPickEscape = 0;     // Esc or the right mouse button
constexpr int kPickNotShown = -1;  // the window could not be opened or holds no item

// How the items of a list stand in its window.
struct PickLayout {
  int innerWidth = 0, innerHeight = 0;
  int cellWidth = 0;  // the longest item, cut to the inner width
  int columns = 1, gap = 0, margin = 0;
  int pageSize = 0;  // columns x inner height
};

// The layout for a window whose inside is `innerWidth` x `innerHeight` and
// whose longest item has `longest` characters. An item longer than the inside
// is shown cut (see cutToWidth) rather than not at all.
PickLayout pickLayout(int innerWidth, int innerHeight, int longest);

// The inner column of cell `cell` (0-based within a row).
int pickCellColumn(const PickLayout& layout, int cell);

// `text` fitted into `width` characters: unchanged when it fits, else cut in
// its middle with a '~' so that its start and its end (a file's extension, a
// directory's '/') stay in view.
std::string cutToWidth(std::string_view text, int width);

// A text as screen cells can show it: UTF-8 characters that code page 437
// holds become that byte, control characters and other bytes become '?'.
std::string cellText(std::string_view text);

// Shows `items` and lets the user choose one, starting on `initial` (an index
// outside the list starts on item 0). Returns the chosen index, or -1 for Esc
// or a list that could not be shown; `status` (when given) tells which.
int pickList(const PickWindow& where, const std::vector<std::string>& items, int initial,
             const PickDecoration& decorate = {}, int* status = nullptr,
             const PickMove& onMove = {});

// As pickList, and a key of `exitKeys` closes the list too: the result is
// then -1, `status` kPickExitKey and `key` the key.
constexpr int kPickExitKey = 2;
int pickListOrKey(const PickWindow& where, const std::vector<std::string>& items, int initial,
                  const PickDecoration& decorate, const std::vector<int>& exitKeys, int& key,
                  int* status = nullptr);

}  // namespace kestrova
