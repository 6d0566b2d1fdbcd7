// The pen the library attached: the devices it accepts, the node it holds, the pen's ids and pressure maximum.
#ifndef PENDISPLAY_DESKTOP_PEN_ATTACHED_PEN_H
#define PENDISPLAY_DESKTOP_PEN_ATTACHED_PEN_H

#include <cstdint>
#include <string>

struct PenIds {
	uint16_t vendor = 0, product = 0;
	int pressure_max = 0; // the raw maximum
};

// Whether vendor:product is one of the pen displays the library attaches.
bool accepted_pen(unsigned vendor, unsigned product);
// Those ids as lsusb shows them: "2f52:6621 or 05af:0061".
std::string accepted_ids_text();
// The library's descriptor of the attached node (-1 when none).
int attached_fd();
// The attached node's path, from the library's descriptor.
std::string attached_node();
// The attached pen's ids (asked of its node) and raw pressure maximum (the
// library's device record); false when no pen is attached or the node does
// not answer.
bool read_attached_pen(PenIds &ids);
// The nodes the library scans that this user can open now, as one text: a
// follower without udev's notices attaches again only once it changes.
std::string openable_hidraw_nodes();

#endif
