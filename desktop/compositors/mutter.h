// What mutter's tablet settings say for the bridge's tablet: the settings path of its ids and the monitor it maps onto.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_MUTTER_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_MUTTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "compositors/compositor.h"

// The relocatable schema GNOME keeps a tablet's settings in, and where:
// /org/gnome/desktop/peripherals/tablets/VVVV:PPPP/, lower-case hex.
extern const char gnome_tablet_schema[];
std::string gnome_tablet_path(uint16_t vendor, uint16_t product);

// The `output` key that names this monitor: its EDID's vendor, product and
// serial, and its connector where another monitor of the list has the same
// three (mutter takes the first match otherwise). Empty when the output
// carries no EDID strings.
std::vector<std::string> gnome_output_value(const CompositorOutput &output,
					    const std::vector<CompositorOutput> &outputs);

#endif
