// The compositor's outputs as a Wayland client sees them: wl_output for names and modes, xdg-output for the layout.
#include "compositors/wayland_layout.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

struct WaylandLayout::Output {
	Globals *globals = nullptr;
	uint32_t id = 0;
	wl_output *output = nullptr;
	zxdg_output_v1 *xdg = nullptr;
	CompositorOutput seen;
	int mode_width = 0, mode_height = 0; // the current mode, in the panel's own orientation
	bool turned = false;                 // a quarter turn: the mode's sides swap on the desktop
};

struct WaylandLayout::Globals {
	wl_registry *registry = nullptr;
	zxdg_output_manager_v1 *manager = nullptr;
	std::vector<std::unique_ptr<Output>> outputs;
	bool changed = false;

	~Globals()
	{
		for (auto &o : outputs) {
			if (o->xdg)
				zxdg_output_v1_destroy(o->xdg);
			wl_output_destroy(o->output);
		}
		if (manager)
			zxdg_output_manager_v1_destroy(manager);
		if (registry)
			wl_registry_destroy(registry);
	}
};

namespace {

using Output = WaylandLayout::Output;
using Globals = WaylandLayout::Globals;

Output *of(void *data)
{
	return static_cast<Output *>(data);
}

void geometry(void *data, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *make,
	      const char *model, int32_t transform)
{
	of(data)->seen.vendor = make ? make : "";
	of(data)->seen.product = model ? model : "";
	// 90, 270 and their flipped kinds are odd.
	of(data)->turned = transform % 2;
}
void mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
	if (!(flags & WL_OUTPUT_MODE_CURRENT))
		return;
	of(data)->mode_width = width;
	of(data)->mode_height = height;
}
void output_done(void *data, wl_output *)
{
	of(data)->globals->changed = true;
}
// wl_output's scale is whole (KWin says 2 at 1.5): the real one comes
// from the mode and the logical size.
void scale(void *, wl_output *, int32_t) {}
void output_name(void *data, wl_output *, const char *name)
{
	of(data)->seen.name = name;
}
void description(void *, wl_output *, const char *) {}
const wl_output_listener output_listener = {geometry, mode, output_done, scale, output_name, description};

void logical_position(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
{
	of(data)->seen.rect.x = x;
	of(data)->seen.rect.y = y;
}
void logical_size(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
	of(data)->seen.rect.width = width;
	of(data)->seen.rect.height = height;
}
void xdg_done(void *data, zxdg_output_v1 *)
{
	of(data)->globals->changed = true;
}
void xdg_name(void *data, zxdg_output_v1 *, const char *name)
{
	of(data)->seen.name = name;
}
void xdg_description(void *, zxdg_output_v1 *, const char *) {}
const zxdg_output_v1_listener xdg_listener = {logical_position, logical_size, xdg_done, xdg_name, xdg_description};

// The scale is the mode over the logical size, which the compositor
// rounded to a whole pixel: to the 120th, the step of Wayland's fractional
// scales, that rounding is gone.
void measure_scale(Output &o)
{
	CompositorOutput &seen = o.seen;
	int width = o.turned ? o.mode_height : o.mode_width;
	int height = o.turned ? o.mode_width : o.mode_height;
	seen.scale = 1;
	seen.exact_width = seen.exact_height = 0;
	if (width <= 0 || height <= 0 || seen.rect.empty())
		return;
	double scale = std::round(120.0 * width / seen.rect.width) / 120;
	if (scale <= 0)
		return;
	seen.scale = scale;
	seen.exact_width = width / scale;
	seen.exact_height = height / scale;
}

void watch_layout(Output &o)
{
	if (!o.globals->manager || o.xdg)
		return;
	o.xdg = zxdg_output_manager_v1_get_xdg_output(o.globals->manager, o.output);
	zxdg_output_v1_add_listener(o.xdg, &xdg_listener, &o);
}

void global(void *data, wl_registry *registry, uint32_t id, const char *interface, uint32_t version)
{
	auto *g = static_cast<Globals *>(data);
	if (!strcmp(interface, wl_output_interface.name)) {
		auto o = std::make_unique<Output>();
		o->globals = g;
		o->id = id;
		// Version 4 names the connector; xdg-output names it before that.
		o->output = static_cast<wl_output *>(
			wl_registry_bind(registry, id, &wl_output_interface, std::min<uint32_t>(version, 4)));
		wl_output_add_listener(o->output, &output_listener, o.get());
		watch_layout(*o);
		g->outputs.push_back(std::move(o));
		g->changed = true;
	} else if (!strcmp(interface, zxdg_output_manager_v1_interface.name)) {
		g->manager = static_cast<zxdg_output_manager_v1 *>(wl_registry_bind(
			registry, id, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
		for (auto &o : g->outputs)
			watch_layout(*o);
	}
}

void global_remove(void *data, wl_registry *, uint32_t id)
{
	auto *g = static_cast<Globals *>(data);
	for (auto it = g->outputs.begin(); it != g->outputs.end(); ++it) {
		if ((*it)->id != id)
			continue;
		if ((*it)->xdg)
			zxdg_output_v1_destroy((*it)->xdg);
		wl_output_destroy((*it)->output);
		g->outputs.erase(it);
		g->changed = true;
		return;
	}
}
const wl_registry_listener registry_listener = {global, global_remove};

} // namespace

WaylandLayout::WaylandLayout() = default;

WaylandLayout::~WaylandLayout()
{
	disconnect();
}

bool WaylandLayout::connect(std::string &error)
{
	if (display_)
		return true;
	display_ = wl_display_connect(nullptr);
	if (!display_) {
		error = std::string("no Wayland compositor to ask for its outputs (WAYLAND_DISPLAY): ") + strerror(errno);
		return false;
	}
	globals_ = std::make_unique<Globals>();
	globals_->registry = wl_display_get_registry(display_);
	wl_registry_add_listener(globals_->registry, &registry_listener, globals_.get());
	// The first round trip announces the globals, the second their state.
	if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
		error = "the Wayland compositor closed the connection";
		disconnect();
		return false;
	}
	if (!globals_->manager) {
		error = "the Wayland compositor offers no xdg-output: no logical layout to read";
		disconnect();
		return false;
	}
	return true;
}

// The next read connects again: to the compositor that starts after one
// that went away, or that was still starting.
void WaylandLayout::disconnect()
{
	globals_.reset();
	if (display_)
		wl_display_disconnect(display_);
	display_ = nullptr;
}

bool WaylandLayout::read(std::vector<CompositorOutput> &out, std::string &error)
{
	if (!connect(error))
		return false;
	// Outputs announced meanwhile are described by the next round trip.
	if (wl_display_roundtrip(display_) < 0) {
		error = "the Wayland compositor closed the connection";
		disconnect();
		return false;
	}
	out.clear();
	for (auto &o : globals_->outputs) {
		if (o->seen.rect.empty())
			continue;
		measure_scale(*o);
		out.push_back(o->seen);
	}
	globals_->changed = false;
	return true;
}

int WaylandLayout::fd() const
{
	return display_ ? wl_display_get_fd(display_) : -1;
}

bool WaylandLayout::changed()
{
	if (!display_)
		return false;
	pollfd p = {wl_display_get_fd(display_), POLLIN, 0};
	if ((poll(&p, 1, 0) > 0 && wl_display_dispatch(display_) < 0) || wl_display_dispatch_pending(display_) < 0) {
		// The compositor went away: its outputs with it.
		disconnect();
		return true;
	}
	bool was = globals_->changed;
	globals_->changed = false;
	return was;
}
