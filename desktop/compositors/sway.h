// What sway's interface shares beyond the compositor's: the name sway gives an input device.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_SWAY_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_SWAY_H

#include <cstdint>
#include <string>

// sway's identifier of an input: "vendor:product:name", the ids in decimal,
// the name's blanks as underscores ("1386:888:pendisplay_pen").
std::string sway_identifier(uint16_t vendor, uint16_t product, const std::string &name);

#endif
