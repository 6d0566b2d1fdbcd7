// The compositor's outputs through wl_output and xdg-output: a change of any of them is a notice to the bridge.
#include "desktop/wayland_outputs.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"

struct WaylandOutputs::Output {
	uint32_t name = 0;
	wl_output *output = nullptr;
	zxdg_output_v1 *xdg = nullptr;
};

namespace {

WaylandOutputs *of(void *data) { return static_cast<WaylandOutputs *>(data); }

void on_global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
	if (std::string_view(interface) == wl_output_interface.name)
		of(data)->add_output(name, version);
	else if (std::string_view(interface) == zxdg_output_manager_v1_interface.name)
		of(data)->add_manager(name, version);
}

void on_global_remove(void *data, wl_registry *, uint32_t name) { of(data)->remove_output(name); }

const wl_registry_listener registry_listener = {on_global, on_global_remove};

// Every event of an output is a change: the compositor sends them when the
// output is made, and again when its mode, scale or place changes.
void output_geometry(void *data, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *,
		     int32_t)
{
	of(data)->mark();
}
void output_mode(void *data, wl_output *, uint32_t, int32_t, int32_t, int32_t) { of(data)->mark(); }
void output_done(void *data, wl_output *) { of(data)->mark(); }
void output_scale(void *data, wl_output *, int32_t) { of(data)->mark(); }
void output_name(void *, wl_output *, const char *) {}
void output_description(void *, wl_output *, const char *) {}

const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
					    output_scale, output_name, output_description};

void xdg_position(void *data, zxdg_output_v1 *, int32_t, int32_t) { of(data)->mark(); }
void xdg_size(void *data, zxdg_output_v1 *, int32_t, int32_t) { of(data)->mark(); }
void xdg_done(void *data, zxdg_output_v1 *) { of(data)->mark(); }
void xdg_name(void *, zxdg_output_v1 *, const char *) {}
void xdg_description(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener xdg_listener = {xdg_position, xdg_size, xdg_done, xdg_name, xdg_description};

} // namespace

WaylandOutputs::~WaylandOutputs() { close(); }

bool WaylandOutputs::open()
{
	close();
	// Not the default socket of whatever session owns the runtime folder.
	const char *name = getenv("WAYLAND_DISPLAY");
	if (!name || !*name)
		return false;
	display_ = wl_display_connect(name);
	if (!display_)
		return false;
	registry_ = wl_display_get_registry(display_);
	wl_registry_add_listener(registry_, &registry_listener, this);
	// The globals, then each output's first events: what is there now is
	// no change.
	if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
		close();
		return false;
	}
	changed_ = false;
	return true;
}

int WaylandOutputs::fd() const { return display_ ? wl_display_get_fd(display_) : -1; }

void WaylandOutputs::add_output(uint32_t name, uint32_t version)
{
	Output *o = new Output;
	o->name = name;
	o->output = static_cast<wl_output *>(
		wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, uint32_t(4))));
	wl_output_add_listener(o->output, &output_listener, this);
	outputs_.push_back(o);
	watch(*o);
	changed_ = true;
}

void WaylandOutputs::add_manager(uint32_t name, uint32_t version)
{
	if (manager_)
		return;
	manager_ = static_cast<zxdg_output_manager_v1 *>(
		wl_registry_bind(registry_, name, &zxdg_output_manager_v1_interface, std::min(version, uint32_t(3))));
	for (Output *o : outputs_)
		watch(*o);
}

// The output's place in the layout is xdg-output's to tell (sway also
// sends wl_output's geometry again whenever it applies an output's
// configuration, a move included; the protocol does not ask it to).
void WaylandOutputs::watch(Output &o)
{
	if (!manager_ || o.xdg)
		return;
	o.xdg = zxdg_output_manager_v1_get_xdg_output(manager_, o.output);
	zxdg_output_v1_add_listener(o.xdg, &xdg_listener, this);
}

void WaylandOutputs::remove_output(uint32_t name)
{
	auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](Output *o) { return o->name == name; });
	if (it == outputs_.end())
		return;
	Output *o = *it;
	if (o->xdg)
		zxdg_output_v1_destroy(o->xdg);
	wl_output_destroy(o->output);
	delete o;
	outputs_.erase(it);
	changed_ = true;
}

bool WaylandOutputs::changed()
{
	if (!display_)
		return false;
	pollfd p = {wl_display_get_fd(display_), POLLIN, 0};
	bool broken = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN);
	if (broken || (p.revents & POLLIN && wl_display_dispatch(display_) < 0)) {
		close();
		return true;
	}
	wl_display_flush(display_);
	bool was = changed_;
	changed_ = false;
	return was;
}

void WaylandOutputs::close()
{
	for (Output *o : outputs_) {
		if (o->xdg)
			zxdg_output_v1_destroy(o->xdg);
		wl_output_destroy(o->output);
		delete o;
	}
	outputs_.clear();
	if (manager_)
		zxdg_output_manager_v1_destroy(manager_);
	manager_ = nullptr;
	if (registry_)
		wl_registry_destroy(registry_);
	registry_ = nullptr;
	if (display_)
		wl_display_disconnect(display_);
	display_ = nullptr;
}
