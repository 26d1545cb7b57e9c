// The plotter selection: the definitions of the emulation file as a pick
// list, with a last row for entering a new one, and the dialog that takes a
// new definition field by field. The chosen definition is copied into the
// settings record, and the user is asked whether to keep it as the default.
#pragma once

#include <string>

#include "core/settings_record.h"

namespace kestrova {

constexpr int kPlotterSelectionHelpCategory = 94;
constexpr const char* kEnterNewPlotter = " Enter New Plotter";
// The rows of the list are this wide.
constexpr int kPlotterRowWidth = 48;

// A definition's row in the list: model, size, rotation and language in
// their columns, 48 characters.
std::string plotterRowText(const PlotterDefinition& definition);

// Select plotter, the main menu's entry: loads the emulation file, shows the
// list with the bar on the plotter now selected and copies the one chosen into
// the settings record; then redraws the settings panel and offers to save the
// settings as defaults. Esc changes nothing and asks nothing. A file that is
// missing or holds no valid definition skips the list.
void selectPlotter();

// New plotter definition: asks for each field in the window " New Plotter
// Definition "; fills `definition` and returns true when the user completed
// it (saved to the emulation file or not), false when a rule refused it
// (reported as "Plotter information is invalid: ") or Esc abandoned it.
bool newPlotterDefinition(PlotterDefinition& definition);

// What redraws the settings panel after a choice (the main menu installs
// its own; nullptr = nothing to redraw).
using PanelRedraw = void (*)();
void setPlotterPanelRedraw(PanelRedraw redraw);

}  // namespace kestrova
