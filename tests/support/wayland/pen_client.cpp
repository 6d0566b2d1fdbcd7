// A Wayland client that shows one fullscreen surface per output and prints, a line an event, where the pen and the pointer land.
//
// Lines on standard output, each flushed:
//   output NAME X Y WIDTH HEIGHT      an output's logical place (xdg-output), again when it changes
//   ready                             every output has its surface configured and drawn
//   gone NAME                         an output went away, and its surface with it
//   tool proximity-in NAME | tool proximity-out
//   tool motion NAME X Y              surface-local, as the compositor sent it
//   tool pressure P | tool down | tool up | tool frame
//   pointer enter NAME X Y | pointer motion NAME X Y | pointer leave
// NAME is the output whose surface the event is on; X and Y are the
// compositor's fixed-point numbers as decimals.
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tablet-unstable-v2-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Window points back at its Output while Output holds its Window by value, so this name has to be
// known before either type is complete.
struct Output;

// The surface shown fullscreen on one output.
struct Window {
	// Set by open_window and read by output_of and toplevel_configure. The pointer stays good when
	// the list of outputs grows, because the list holds each Output through a unique_ptr.
	Output *output = nullptr;
	wl_surface *surface = nullptr;
	xdg_surface *xdg = nullptr;
	xdg_toplevel *toplevel = nullptr;
	wl_buffer *buffer = nullptr;
	int width = 0, height = 0;
	bool configured = false;
	bool drawn = false; // the compositor has shown a frame of it
};

// Listeners get the address of this struct as their data, so it must not move in memory.
// global_removed destroys the window and the two output proxies before it erases the struct they
// point to.
struct Output {
	// The registry's number for the output. global_removed is told nothing else, so this is how it
	// finds the entry to drop.
	uint32_t global = 0;
	wl_output *output = nullptr;
	zxdg_output_v1 *xdg = nullptr;
	std::string name;
	// Logical units from xdg-output, not the pixels of the mode: a 3840x2160 output at scale 2 has
	// 1920x1080 here.
	int x = 0, y = 0, width = 0, height = 0;
	// Set once a complete description with a name has come. An output without it holds "ready"
	// back.
	bool described = false;
	Window window;
};

struct Client {
	wl_display *display = nullptr;
	wl_compositor *compositor = nullptr;
	wl_shm *shm = nullptr;
	xdg_wm_base *wm_base = nullptr;
	wl_seat *seat = nullptr;
	wl_pointer *pointer = nullptr;
	zwp_tablet_manager_v2 *tablets = nullptr;
	zwp_tablet_seat_v2 *tablet_seat = nullptr;
	zxdg_output_manager_v1 *xdg_outputs = nullptr;
	std::vector<std::unique_ptr<Output>> outputs;
	// Keeps "ready" to one line for each set of outputs; global_added and global_removed clear it
	// when an output comes or goes.
	bool said_ready = false;
};

Client client;

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	vprintf(format, args);
	va_end(args);
	putchar('\n');
	// A pipe makes stdout fully buffered, so without this a reader waiting for the line would not
	// see it until much later.
	fflush(stdout);
}

[[noreturn]] void fail(const char *what)
{
	fprintf(stderr, "pen_client: %s\n", what);
	exit(1);
}

// The name of the output a surface stands on, "?" for a surface not ours.
const char *output_of(wl_surface *surface)
{
	// The focus is null between a leave and the next enter, and after the output under it went
	// away.
	if (!surface)
		return "?";
	// The user data is the Window that open_window stored on the surface, which leads from an
	// event's surface to an output name.
	auto *w = static_cast<Window *>(wl_surface_get_user_data(surface));
	return w && w->output && !w->output->name.empty() ? w->output->name.c_str() : "?";
}

// "ready" once every known output has a drawn surface; said again after a
// change of outputs, once they are all drawn again.
void check_ready()
{
	// An empty list must not count as "all drawn": the loop below would pass over nothing and
	// "ready" would come before any output.
	if (client.said_ready || client.outputs.empty())
		return;
	for (const auto &o : client.outputs)
		if (!o->described || !o->window.drawn)
			return;
	client.said_ready = true;
	say("ready");
}

// --- drawing -------------------------------------------------------------

wl_buffer *white_buffer(int width, int height)
{
	// Four bytes a pixel for XRGB8888: a 1920x1080 buffer has a stride of 7680 bytes and a size of
	// 8294400.
	int stride = width * 4;
	size_t size = size_t(stride) * size_t(height);
	int fd = memfd_create("pen_client", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, off_t(size)) < 0)
		fail("no shared memory for a buffer");
	void *pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (pixels == MAP_FAILED)
		fail("cannot map a buffer");
	// Every byte 0xff makes each pixel white; the format ignores the fourth byte.
	memset(pixels, 0xff, size);
	// The compositor reads the memory through its own mapping of the file, so ours can go as soon
	// as the pixels are written.
	munmap(pixels, size);
	wl_shm_pool *pool = wl_shm_create_pool(client.shm, fd, int32_t(size));
	wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
	// The buffer keeps the pool's memory alive on the compositor's side, so the pool itself is not
	// needed past this point.
	wl_shm_pool_destroy(pool);
	// libwayland duplicated the descriptor when the pool request was queued, so closing ours is
	// right even if that request has not been sent yet.
	close(fd);
	return buffer;
}

// The last step before "ready": the frame that draw asked for was shown, so the window counts as
// drawn, and this may have been the one check_ready was waiting for.
void frame_done(void *data, wl_callback *callback, uint32_t)
{
	// A frame callback fires once, so its proxy has no further use.
	wl_callback_destroy(callback);
	auto *w = static_cast<Window *>(data);
	w->drawn = true;
	check_ready();
}
const wl_callback_listener frame_listener = {frame_done};

// Runs on every configure, so a change of size gets a new buffer of that size. Buffer, damage and
// frame request are pending state that the final commit applies together, so they have to come
// before it.
void draw(Window &w)
{
	if (w.buffer)
		wl_buffer_destroy(w.buffer);
	w.buffer = white_buffer(w.width, w.height);
	wl_surface_attach(w.surface, w.buffer, 0, 0);
	wl_surface_damage(w.surface, 0, 0, w.width, w.height);
	// The window's address travels with the callback so that frame_done knows which window was
	// shown.
	wl_callback_add_listener(wl_surface_frame(w.surface), &frame_listener, &w);
	wl_surface_commit(w.surface);
}

// --- the shell -----------------------------------------------------------

void wm_ping(void *, xdg_wm_base *base, uint32_t serial)
{
	// The compositor may take a client that does not answer for a hung one; the serial tells it
	// which ping this answers.
	xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wm_base_listener = {wm_ping};

// This event closes a group of configure events: toplevel_configure has already stored the size by
// the time draw uses it.
void surface_configure(void *data, xdg_surface *xdg, uint32_t serial)
{
	auto *w = static_cast<Window *>(data);
	// xdg-shell wants the acknowledgement before the commit that answers the configure, and that
	// commit is made in draw.
	xdg_surface_ack_configure(xdg, serial);
	w->configured = true;
	draw(*w);
}
const xdg_surface_listener surface_listener = {surface_configure};

// A size of 0 leaves it to the client: the output's own.
void toplevel_configure(void *data, xdg_toplevel *, int32_t width, int32_t height, wl_array *)
{
	auto *w = static_cast<Window *>(data);
	// Each dimension falls back by itself. A configure of 0x0 on a 1280x1024 output gives
	// 1280x1024; 640 and 480 serve while the output's size is unknown, so a buffer is not made
	// with a zero side.
	w->width = width > 0 ? width : (w->output->width > 0 ? w->output->width : 640);
	w->height = height > 0 ? height : (w->output->height > 0 ? w->output->height : 480);
}
void toplevel_close(void *, xdg_toplevel *) {}
void toplevel_bounds(void *, xdg_toplevel *, int32_t, int32_t) {}
void toplevel_capabilities(void *, xdg_toplevel *, wl_array *) {}
// The shell is bound at version 2 at most, and the bounds and capabilities events belong to later
// versions; their handlers just fill the table.
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, toplevel_bounds,
						 toplevel_capabilities};

// May be called again for an output that has its window: described does so on every change, and
// the surface check turns the repeat into a no-op. Drawing does not happen here but in
// surface_configure, once the compositor has answered.
void open_window(Output &o)
{
	Window &w = o.window;
	if (w.surface || !client.compositor || !client.wm_base)
		return;
	w.output = &o;
	w.surface = wl_compositor_create_surface(client.compositor);
	// Pen and pointer events name just a surface; this link is what output_of follows back to the
	// window.
	wl_surface_set_user_data(w.surface, &w);
	w.xdg = xdg_wm_base_get_xdg_surface(client.wm_base, w.surface);
	xdg_surface_add_listener(w.xdg, &surface_listener, &w);
	w.toplevel = xdg_surface_get_toplevel(w.xdg);
	xdg_toplevel_add_listener(w.toplevel, &toplevel_listener, &w);
	xdg_toplevel_set_title(w.toplevel, ("pen_client " + o.name).c_str());
	// Asked for before the first commit, so that the first configure can already carry the
	// fullscreen size of this output.
	xdg_toplevel_set_fullscreen(w.toplevel, o.output);
	// A commit without a buffer asks for the first configure. xdg-shell forbids attaching a buffer
	// before that has come and been acknowledged.
	wl_surface_commit(w.surface);
}

// Takes the objects down in the reverse order of their making, as xdg-shell demands: the toplevel
// before its xdg_surface, and that before the wl_surface.
void close_window(Window &w)
{
	if (w.toplevel)
		xdg_toplevel_destroy(w.toplevel);
	if (w.xdg)
		xdg_surface_destroy(w.xdg);
	if (w.surface)
		wl_surface_destroy(w.surface);
	if (w.buffer)
		wl_buffer_destroy(w.buffer);
	// Clears the pointers and flags, so that nothing destroyed stays reachable through the window.
	w = Window{};
}

// --- outputs -------------------------------------------------------------

void described(Output &o)
{
	// Lines are keyed by the output's name, so an output is neither reported nor given a window
	// until its name is known.
	if (o.name.empty())
		return;
	o.described = true;
	say("output %s %d %d %d %d", o.name.c_str(), o.x, o.y, o.width, o.height);
	// For a change to a known output this returns at once, and said_ready stays set: a moved
	// output gives a new "output" line but no second "ready".
	open_window(o);
	check_ready();
}

void xdg_position(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
{
	auto *o = static_cast<Output *>(data);
	// Position and size are just stored. The line is printed when the change is complete, so it
	// does not mix a new position with an old size.
	o->x = x, o->y = y;
}
void xdg_size(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
	auto *o = static_cast<Output *>(data);
	o->width = width, o->height = height;
}
// Version 3 of xdg-output ends a change with wl_output.done instead.
void xdg_done(void *data, zxdg_output_v1 *xdg)
{
	if (zxdg_output_v1_get_version(xdg) < 3)
		described(*static_cast<Output *>(data));
}
void xdg_name(void *data, zxdg_output_v1 *, const char *name)
{
	static_cast<Output *>(data)->name = name;
}
void xdg_description(void *, zxdg_output_v1 *, const char *) {}
const zxdg_output_v1_listener xdg_output_listener = {xdg_position, xdg_size, xdg_done, xdg_name, xdg_description};

void output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *,
		     int32_t)
{
}
void output_mode(void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {}
void output_done(void *data, wl_output *)
{
	auto *o = static_cast<Output *>(data);
	// The counterpart of xdg_done: the version decides which of the two events ends a change, so
	// one change is not printed twice. The proxy is null if this event comes before the xdg-output
	// manager was bound.
	if (o->xdg && zxdg_output_v1_get_version(o->xdg) >= 3)
		described(*o);
}
void output_scale(void *, wl_output *, int32_t) {}
void output_name(void *, wl_output *, const char *) {}
void output_description(void *, wl_output *, const char *) {}
// wl_output is bound at version 3 at most, and its own name event came with version 4; that is why
// the name is taken from xdg-output.
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
					    output_scale, output_name, output_description};

// The registry may announce the manager before or after an output, so global_added calls this from
// both branches. The first check keeps an output from getting a second xdg_output.
void describe_output(Output &o)
{
	if (o.xdg || !client.xdg_outputs)
		return;
	o.xdg = zxdg_output_manager_v1_get_xdg_output(client.xdg_outputs, o.output);
	zxdg_output_v1_add_listener(o.xdg, &xdg_output_listener, &o);
}

// --- the pointer ---------------------------------------------------------

wl_surface *pointer_focus = nullptr;

void pointer_enter(void *, wl_pointer *, uint32_t, wl_surface *surface, wl_fixed_t x, wl_fixed_t y)
{
	// Motion events do not name a surface, so it is remembered here for pointer_motion.
	pointer_focus = surface;
	// wl_fixed_t counts in steps of 1/256: a raw 384 prints as 1.5000. Four decimals keep
	// neighbouring steps, about 0.0039 apart, distinct.
	say("pointer enter %s %.4f %.4f", output_of(surface), wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointer_leave(void *, wl_pointer *, uint32_t, wl_surface *)
{
	pointer_focus = nullptr;
	say("pointer leave");
}
void pointer_motion(void *, wl_pointer *, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
	say("pointer motion %s %.4f %.4f", output_of(pointer_focus), wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointer_button(void *, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void pointer_axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
void pointer_frame(void *, wl_pointer *) {}
void pointer_axis_source(void *, wl_pointer *, uint32_t) {}
void pointer_axis_stop(void *, wl_pointer *, uint32_t, uint32_t) {}
void pointer_axis_discrete(void *, wl_pointer *, uint32_t, int32_t) {}
void pointer_axis_value120(void *, wl_pointer *, uint32_t, int32_t) {}
// Unused events need a handler too, because libwayland aborts the program when an event arrives
// whose entry in the table is null.
const wl_pointer_listener pointer_listener = {pointer_enter, pointer_leave, pointer_motion,
					      pointer_button, pointer_axis, pointer_frame,
					      pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
					      pointer_axis_value120};

// Capabilities can change while the client runs, as when a pointer device is plugged in or
// removed, so the pointer is made and dropped here and not once at the start.
void seat_capabilities(void *, wl_seat *seat, uint32_t capabilities)
{
	bool has = capabilities & WL_SEAT_CAPABILITY_POINTER;
	if (has && !client.pointer) {
		client.pointer = wl_seat_get_pointer(seat);
		wl_pointer_add_listener(client.pointer, &pointer_listener, nullptr);
	} else if (!has && client.pointer) {
		wl_pointer_destroy(client.pointer);
		client.pointer = nullptr;
		// No leave event reaches a destroyed proxy, so the focus is cleared by hand.
		pointer_focus = nullptr;
	}
}
void seat_name(void *, wl_seat *, const char *) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// --- the tablet ----------------------------------------------------------

wl_surface *tool_focus = nullptr;

void tool_type(void *, zwp_tablet_tool_v2 *, uint32_t) {}
void tool_serial(void *, zwp_tablet_tool_v2 *, uint32_t, uint32_t) {}
void tool_wacom_id(void *, zwp_tablet_tool_v2 *, uint32_t, uint32_t) {}
void tool_capability(void *, zwp_tablet_tool_v2 *, uint32_t) {}
void tool_done(void *, zwp_tablet_tool_v2 *) {}
void tool_removed(void *, zwp_tablet_tool_v2 *tool)
{
	zwp_tablet_tool_v2_destroy(tool);
}
void tool_proximity_in(void *, zwp_tablet_tool_v2 *, uint32_t, zwp_tablet_v2 *, wl_surface *surface)
{
	// As with the pointer, the tool's motion events carry no surface; tool_motion names the output
	// from this one.
	tool_focus = surface;
	say("tool proximity-in %s", output_of(surface));
}
void tool_proximity_out(void *, zwp_tablet_tool_v2 *)
{
	tool_focus = nullptr;
	say("tool proximity-out");
}
void tool_down(void *, zwp_tablet_tool_v2 *, uint32_t)
{
	say("tool down");
}
void tool_up(void *, zwp_tablet_tool_v2 *)
{
	say("tool up");
}
void tool_motion(void *, zwp_tablet_tool_v2 *, wl_fixed_t x, wl_fixed_t y)
{
	say("tool motion %s %.4f %.4f", output_of(tool_focus), wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void tool_pressure(void *, zwp_tablet_tool_v2 *, uint32_t pressure)
{
	say("tool pressure %u", pressure);
}
void tool_distance(void *, zwp_tablet_tool_v2 *, uint32_t) {}
void tool_tilt(void *, zwp_tablet_tool_v2 *, wl_fixed_t, wl_fixed_t) {}
void tool_rotation(void *, zwp_tablet_tool_v2 *, wl_fixed_t) {}
void tool_slider(void *, zwp_tablet_tool_v2 *, int32_t) {}
void tool_wheel(void *, zwp_tablet_tool_v2 *, wl_fixed_t, int32_t) {}
void tool_button(void *, zwp_tablet_tool_v2 *, uint32_t, uint32_t, uint32_t) {}
void tool_frame(void *, zwp_tablet_tool_v2 *, uint32_t)
{
	// Ends a group of tool events that belong to one moment, so a reader can tell which of the
	// lines above go together.
	say("tool frame");
}
// The entries are matched by position to the order of events in the protocol. Several handlers
// share a signature, such as tool_serial and tool_wacom_id, so a swapped pair would compile and
// answer the wrong event.
const zwp_tablet_tool_v2_listener tool_listener = {
	tool_type, tool_serial, tool_wacom_id, tool_capability, tool_done, tool_removed,
	tool_proximity_in, tool_proximity_out, tool_down, tool_up, tool_motion, tool_pressure,
	tool_distance, tool_tilt, tool_rotation, tool_slider, tool_wheel, tool_button,
	tool_frame};

void tablet_name(void *, zwp_tablet_v2 *, const char *) {}
void tablet_id(void *, zwp_tablet_v2 *, uint32_t, uint32_t) {}
void tablet_path(void *, zwp_tablet_v2 *, const char *) {}
void tablet_done(void *, zwp_tablet_v2 *) {}
void tablet_removed(void *, zwp_tablet_v2 *tablet)
{
	zwp_tablet_v2_destroy(tablet);
}
const zwp_tablet_v2_listener tablet_listener = {tablet_name, tablet_id, tablet_path, tablet_done, tablet_removed};

void seat_tablet_added(void *, zwp_tablet_seat_v2 *, zwp_tablet_v2 *tablet)
{
	// The listener has to be attached in this handler: the tablet's own events follow right
	// behind, and a proxy without a listener drops them.
	zwp_tablet_v2_add_listener(tablet, &tablet_listener, nullptr);
}
void seat_tool_added(void *, zwp_tablet_seat_v2 *, zwp_tablet_tool_v2 *tool)
{
	zwp_tablet_tool_v2_add_listener(tool, &tool_listener, nullptr);
}
// A pad's events go unheard: a proxy without a listener drops them.
void seat_pad_added(void *, zwp_tablet_seat_v2 *, zwp_tablet_pad_v2 *) {}
const zwp_tablet_seat_v2_listener tablet_seat_listener = {seat_tablet_added, seat_tool_added, seat_pad_added};

// --- globals -------------------------------------------------------------

uint32_t at_most(uint32_t offered, uint32_t known)
{
	// Binding above the offered version is a protocol error, and binding above the known one could
	// bring events the tables lack. With 5 known, an offer of 9 gives 5 and an offer of 3 gives 3.
	return offered < known ? offered : known;
}

// Runs for each global that exists at the start and again for those that come later, which is how
// a new output is picked up. No order among the globals can be relied on.
void global_added(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
	if (!strcmp(interface, wl_compositor_interface.name)) {
		client.compositor = static_cast<wl_compositor *>(
			wl_registry_bind(registry, name, &wl_compositor_interface, at_most(version, 4)));
	} else if (!strcmp(interface, wl_shm_interface.name)) {
		client.shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
	} else if (!strcmp(interface, xdg_wm_base_interface.name)) {
		client.wm_base = static_cast<xdg_wm_base *>(
			wl_registry_bind(registry, name, &xdg_wm_base_interface, at_most(version, 2)));
		xdg_wm_base_add_listener(client.wm_base, &wm_base_listener, nullptr);
	} else if (!strcmp(interface, wl_seat_interface.name) && !client.seat) {
		// The first seat announced is the one used; the condition above passes over further ones.
		client.seat = static_cast<wl_seat *>(
			wl_registry_bind(registry, name, &wl_seat_interface, at_most(version, 5)));
		wl_seat_add_listener(client.seat, &seat_listener, nullptr);
	} else if (!strcmp(interface, zwp_tablet_manager_v2_interface.name)) {
		client.tablets = static_cast<zwp_tablet_manager_v2 *>(
			wl_registry_bind(registry, name, &zwp_tablet_manager_v2_interface, 1));
	} else if (!strcmp(interface, zxdg_output_manager_v1_interface.name)) {
		client.xdg_outputs = static_cast<zxdg_output_manager_v1 *>(
			wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, at_most(version, 3)));
		// Outputs announced before the manager could not be described yet and get their turn now.
		for (auto &o : client.outputs)
			describe_output(*o);
	} else if (!strcmp(interface, wl_output_interface.name)) {
		auto o = std::make_unique<Output>();
		o->global = name;
		o->output = static_cast<wl_output *>(
			wl_registry_bind(registry, name, &wl_output_interface, at_most(version, 3)));
		// The raw pointer stays valid after the move into the list below, since moving a
		// unique_ptr leaves the object where it is.
		wl_output_add_listener(o->output, &output_listener, o.get());
		describe_output(*o);
		client.outputs.push_back(std::move(o));
		// The new output has nothing drawn yet, so "ready" is due again once it has.
		client.said_ready = false;
	}
}

void global_removed(void *, wl_registry *, uint32_t name)
{
	for (auto it = client.outputs.begin(); it != client.outputs.end(); ++it) {
		Output &o = **it;
		// Globals of every kind share these numbers; one that belongs to no output in the list
		// falls through without effect.
		if (o.global != name)
			continue;
		// The surface is about to be destroyed. A focus left on it would make output_of read a
		// freed proxy at the next motion.
		if (tool_focus && tool_focus == o.window.surface)
			tool_focus = nullptr;
		if (pointer_focus && pointer_focus == o.window.surface)
			pointer_focus = nullptr;
		// Printed before the erase, because the name lives in the Output.
		say("gone %s", o.name.empty() ? "?" : o.name.c_str());
		close_window(o.window);
		if (o.xdg)
			zxdg_output_v1_destroy(o.xdg);
		wl_output_release(o.output);
		client.outputs.erase(it);
		client.said_ready = false;
		// The output that went may have been the last one undrawn. The others would not draw again
		// because of that, so the check has to be made here.
		check_ready();
		// The erase has invalidated both the iterator and the reference, so the loop must not go
		// on.
		return;
	}
}
const wl_registry_listener registry_listener = {global_added, global_removed};

} // namespace

int main()
{
	client.display = wl_display_connect(nullptr);
	if (!client.display)
		fail("cannot connect to the Wayland display (WAYLAND_DISPLAY, XDG_RUNTIME_DIR)");
	wl_registry *registry = wl_display_get_registry(client.display);
	wl_registry_add_listener(registry, &registry_listener, nullptr);
	// Returns once the compositor has handled the registry request, so the globals that exist now
	// have passed through global_added before the checks below.
	wl_display_roundtrip(client.display);
	if (!client.compositor || !client.shm || !client.wm_base || !client.xdg_outputs)
		fail("the compositor lacks wl_compositor, wl_shm, xdg_wm_base or zxdg_output_manager_v1");
	if (!client.seat || !client.tablets)
		fail("the compositor lacks a seat or zwp_tablet_manager_v2");
	// Needs both the manager and the seat, whose order in the registry is open, so it waits until
	// after the roundtrip.
	client.tablet_seat = zwp_tablet_manager_v2_get_tablet_seat(client.tablets, client.seat);
	zwp_tablet_seat_v2_add_listener(client.tablet_seat, &tablet_seat_listener, nullptr);

	// Each call sends the queued requests, then blocks until events come and runs their handlers;
	// a negative result means the connection is lost.
	while (wl_display_dispatch(client.display) >= 0) {
	}
	// The compositor went away: that ends the client, as an error unless
	// it was asked to.
	int error = wl_display_get_error(client.display);
	fprintf(stderr, "pen_client: the connection ended: %s\n", strerror(error));
	// EPIPE and ECONNRESET mean the compositor closed its end, a normal finish with status 0.
	// Other errors, such as a protocol error, give 1.
	return error == EPIPE || error == ECONNRESET ? 0 : 1;
}
