// The compositor's outputs as a Wayland client sees them, watched for every change of the layout.
#ifndef PENDISPLAY_TOOL_DESKTOP_WAYLAND_OUTPUTS_H
#define PENDISPLAY_TOOL_DESKTOP_WAYLAND_OUTPUTS_H

#include <cstdint>
#include <vector>

struct wl_display;
struct wl_registry;
struct zxdg_output_manager_v1;

// A compositor may tell its clients of a new output position (xdg-output)
// but not its own IPC's subscribers: this connection notices outputs that
// come, go, move, change their mode or their scale.
class WaylandOutputs {
public:
	WaylandOutputs() = default;
	~WaylandOutputs();
	WaylandOutputs(const WaylandOutputs &) = delete;
	WaylandOutputs &operator=(const WaylandOutputs &) = delete;
	// Connects to WAYLAND_DISPLAY and learns the outputs as they are now;
	// false when there is no compositor to connect to.
	bool open();
	// The connection to poll; -1 when closed.
	int fd() const;
	// Reads what the compositor sent; true when an output changed since the
	// last call. A broken connection closes it (and counts as a change).
	bool changed();

	// Called from the protocol's listeners.
	void add_output(uint32_t name, uint32_t version);
	void remove_output(uint32_t name);
	void add_manager(uint32_t name, uint32_t version);
	void mark() { changed_ = true; }

private:
	struct Output;
	void watch(Output &o);
	void close();

	wl_display *display_ = nullptr;
	wl_registry *registry_ = nullptr;
	zxdg_output_manager_v1 *manager_ = nullptr;
	std::vector<Output *> outputs_;
	bool changed_ = false;
};

#endif
