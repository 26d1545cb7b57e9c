// libpng, for the PNG files and terminal frames of the graphics screen and the
// screen dump's spooler image, loaded when a PNG is first written or read:
// a translation, a send or the menus never need it.
#pragma once

#include <png.h>

namespace kestrova {

// Every function of the library the program calls (png_jmpbuf calls
// png_set_longjmp_fn). One that is not here is not found at link time
// ("undefined reference"): add it to the list, and a #define for it at the end.
#define KESTROVA_PNG_FUNCTIONS(X) \
  X(png_create_info_struct) \
  X(png_create_write_struct) \
  X(png_destroy_write_struct) \
  X(png_error) \
  X(png_get_io_ptr) \
  X(png_image_begin_read_from_file) \
  X(png_image_finish_read) \
  X(png_image_free) \
  X(png_init_io) \
  X(png_set_IHDR) \
  X(png_set_PLTE) \
  X(png_set_compression_level) \
  X(png_set_longjmp_fn) \
  X(png_set_pHYs) \
  X(png_set_write_fn) \
  X(png_write_end) \
  X(png_write_info) \
  X(png_write_row)

struct PngFunctions {
#define KESTROVA_SLOT(name) decltype(&::name) name##_;
  KESTROVA_PNG_FUNCTIONS(KESTROVA_SLOT)
#undef KESTROVA_SLOT
};
extern PngFunctions gPng;

// libpng loaded and all its functions found (once; later calls say the same).
// When it is not, errno is ELIBACC for the caller's message.
bool loadPng();

}  // namespace kestrova

// The calls go through the functions found.
#define png_create_info_struct ::kestrova::gPng.png_create_info_struct_
#define png_create_write_struct ::kestrova::gPng.png_create_write_struct_
#define png_destroy_write_struct ::kestrova::gPng.png_destroy_write_struct_
#define png_error ::kestrova::gPng.png_error_
#define png_get_io_ptr ::kestrova::gPng.png_get_io_ptr_
#define png_image_begin_read_from_file ::kestrova::gPng.png_image_begin_read_from_file_
#define png_image_finish_read ::kestrova::gPng.png_image_finish_read_
#define png_image_free ::kestrova::gPng.png_image_free_
#define png_init_io ::kestrova::gPng.png_init_io_
#define png_set_IHDR ::kestrova::gPng.png_set_IHDR_
#define png_set_PLTE ::kestrova::gPng.png_set_PLTE_
#define png_set_compression_level ::kestrova::gPng.png_set_compression_level_
#define png_set_longjmp_fn ::kestrova::gPng.png_set_longjmp_fn_
#define png_set_pHYs ::kestrova::gPng.png_set_pHYs_
#define png_set_write_fn ::kestrova::gPng.png_set_write_fn_
#define png_write_end ::kestrova::gPng.png_write_end_
#define png_write_info ::kestrova::gPng.png_write_info_
#define png_write_row ::kestrova::gPng.png_write_row_
