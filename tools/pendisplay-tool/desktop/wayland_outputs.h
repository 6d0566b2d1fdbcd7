// The compositor's outputs as a Wayland client sees them: names, logical positions and sizes from xdg-output.
#ifndef PENDISPLAY_TOOL_DESKTOP_WAYLAND_OUTPUTS_H
#define PENDISPLAY_TOOL_DESKTOP_WAYLAND_OUTPUTS_H

#include <memory>
#include <string>
#include <vector>

#include "desktop/compositor.h"

struct wl_display;

class WaylandOutputs {
public:
	WaylandOutputs();
	~WaylandOutputs();
	WaylandOutputs(const WaylandOutputs &) = delete;
	WaylandOutputs &operator=(const WaylandOutputs &) = delete;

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

	wl_display *display_ = nullptr;
	std::unique_ptr<Globals> globals_;
};

#endif
