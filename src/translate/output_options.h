// The output options of a zoomed translation: whether the clipped view is
// scaled to fill the drawing, and with which rotation and plotting range. The
// dialog asks them; the run uses them once and starts afresh the next time.
#pragma once

#include <cstdint>
#include <string_view>

#include "translate/translation_run.h"

namespace kestrova {

// Help categories of the dialog's questions.
constexpr int kFitHelpCategory = 2;
constexpr int kModifyHelpCategory = 85;
constexpr int kRotateHelpCategory = 4;
constexpr int kRangeHelpCategory = 39;

// The longest line the plotting-range prompts take.
constexpr int kRangeInputLength = 40;

// Runs the " Output Options " window (rows 5..15, columns 5..75): the fit
// question, and after a yes the offer to change rotation and range. The
// answers go into `fit` (enabled from the first one; the factor is left to
// chooseFitFactor). The current help category is the same afterwards.
void askOutputOptions(FitSettings& fit);

// Reads "X,Y" from the start of `text` as "%ld,%ld" would: blanks before each
// number are skipped, the comma must follow the first number directly. Each
// value that parses (and fits in 32 bits) is stored; the others stay as they
// were. Returns how many were stored (0..2).
int scanPointPair(std::string_view text, int32_t& x, int32_t& y);

}  // namespace kestrova
