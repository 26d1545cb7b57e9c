#include "platform/graphics/window_presenter.h"

#include <cstdlib>

namespace kestrova {

#if !defined(KESTROVA_HAVE_SDL2)

bool displayReachable() { return false; }
std::unique_ptr<Presenter> openWindowPresenter(Framebuffer&) { return nullptr; }
int dosKeyForSdl(int, int) { return 0; }

#endif

}  // namespace kestrova
