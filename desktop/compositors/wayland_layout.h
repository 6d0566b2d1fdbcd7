// The compositor's outputs as a Wayland client lays them out: names, logical positions and sizes from xdg-output.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_WAYLAND_LAYOUT_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_WAYLAND_LAYOUT_H

#include <memory>
#include <string>
#include <vector>

#include "compositors/compositor.h"

struct wl_display;

class WaylandLayout {
public:
	WaylandLayout();
	~WaylandLayout();
	WaylandLayout(const WaylandLayout &) = delete;
	WaylandLayout &operator=(const WaylandLayout &) = delete;

	// Connects to WAYLAND_DISPLAY (once) and reads every output's
	// description; false and why when there is no compositor to ask.
	bool read(std::vector<CompositorOutput> &out, std::string &error);
	// The connection's descriptor, -1 before the first read.
	int fd() const;
	// Takes what the compositor sent; true when an output came, went or
	// changed.
	bool changed();

	struct Output;
	struct Globals;

private:
	bool connect(std::string &error);
	void disconnect();

	wl_display *display_ = nullptr;
	std::unique_ptr<Globals> globals_;
};

#endif
