// KWin's input-device interface: the tablet's output through KWin's D-Bus objects.
#include "desktop/compositor.h"

std::unique_ptr<Compositor> make_kwin_compositor() { return nullptr; }
