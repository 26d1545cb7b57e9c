// chafa (and the one GLib function its output needs) for the terminal
// presenter, loaded when pictures in the terminal are first wanted.
#pragma once

#include <chafa.h>

namespace kestrova {

// Every function of the library the program calls. One that is not here is
// not found at link time ("undefined reference"): add it to the list, and a
// #define for it at the end.
#define KESTROVA_CHAFA_FUNCTIONS(X) \
  X(chafa_canvas_config_new) \
  X(chafa_canvas_config_set_canvas_mode) \
  X(chafa_canvas_config_set_cell_geometry) \
  X(chafa_canvas_config_set_dither_mode) \
  X(chafa_canvas_config_set_geometry) \
  X(chafa_canvas_config_set_pixel_mode) \
  X(chafa_canvas_config_set_preprocessing_enabled) \
  X(chafa_canvas_config_set_symbol_map) \
  X(chafa_canvas_config_set_work_factor) \
  X(chafa_canvas_config_unref) \
  X(chafa_canvas_draw_all_pixels) \
  X(chafa_canvas_new) \
  X(chafa_canvas_print) \
  X(chafa_canvas_unref) \
  X(chafa_symbol_map_add_by_tags) \
  X(chafa_symbol_map_new) \
  X(chafa_symbol_map_unref) \
  X(chafa_term_db_detect) \
  X(chafa_term_db_get_default) \
  X(chafa_term_info_have_seq) \
  X(chafa_term_info_supplement) \
  X(chafa_term_info_unref) \
  X(g_string_free)

struct ChafaFunctions {
#define KESTROVA_SLOT(name) decltype(&::name) name##_;
  KESTROVA_CHAFA_FUNCTIONS(KESTROVA_SLOT)
#undef KESTROVA_SLOT
};
extern ChafaFunctions gChafa;

// chafa loaded and all its functions found (once; later calls say the same).
bool loadChafa();

}  // namespace kestrova

// The calls go through the functions found.
#define chafa_canvas_config_new ::kestrova::gChafa.chafa_canvas_config_new_
#define chafa_canvas_config_set_canvas_mode ::kestrova::gChafa.chafa_canvas_config_set_canvas_mode_
#define chafa_canvas_config_set_cell_geometry ::kestrova::gChafa.chafa_canvas_config_set_cell_geometry_
#define chafa_canvas_config_set_dither_mode ::kestrova::gChafa.chafa_canvas_config_set_dither_mode_
#define chafa_canvas_config_set_geometry ::kestrova::gChafa.chafa_canvas_config_set_geometry_
#define chafa_canvas_config_set_pixel_mode ::kestrova::gChafa.chafa_canvas_config_set_pixel_mode_
#define chafa_canvas_config_set_preprocessing_enabled ::kestrova::gChafa.chafa_canvas_config_set_preprocessing_enabled_
#define chafa_canvas_config_set_symbol_map ::kestrova::gChafa.chafa_canvas_config_set_symbol_map_
#define chafa_canvas_config_set_work_factor ::kestrova::gChafa.chafa_canvas_config_set_work_factor_
#define chafa_canvas_config_unref ::kestrova::gChafa.chafa_canvas_config_unref_
#define chafa_canvas_draw_all_pixels ::kestrova::gChafa.chafa_canvas_draw_all_pixels_
#define chafa_canvas_new ::kestrova::gChafa.chafa_canvas_new_
#define chafa_canvas_print ::kestrova::gChafa.chafa_canvas_print_
#define chafa_canvas_unref ::kestrova::gChafa.chafa_canvas_unref_
#define chafa_symbol_map_add_by_tags ::kestrova::gChafa.chafa_symbol_map_add_by_tags_
#define chafa_symbol_map_new ::kestrova::gChafa.chafa_symbol_map_new_
#define chafa_symbol_map_unref ::kestrova::gChafa.chafa_symbol_map_unref_
#define chafa_term_db_detect ::kestrova::gChafa.chafa_term_db_detect_
#define chafa_term_db_get_default ::kestrova::gChafa.chafa_term_db_get_default_
#define chafa_term_info_have_seq ::kestrova::gChafa.chafa_term_info_have_seq_
#define chafa_term_info_supplement ::kestrova::gChafa.chafa_term_info_supplement_
#define chafa_term_info_unref ::kestrova::gChafa.chafa_term_info_unref_
#define g_string_free ::kestrova::gChafa.g_string_free_
