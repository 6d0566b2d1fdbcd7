// mutter's tablet settings: the tablet's output through GNOME's settings and mutter's InputMapping.
#include "desktop/compositor.h"

std::unique_ptr<Compositor> make_mutter_compositor() { return nullptr; }
