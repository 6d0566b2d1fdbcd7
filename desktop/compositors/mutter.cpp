// mutter: the tablet mapped through GNOME's tablet settings, the outputs and the confirmation from mutter's D-Bus.
#include "compositors/mutter.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
// libwacom's header declares no C linkage of its own.
extern "C" {
#include <libwacom/libwacom.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

// Puts a tablet onto one monitor under mutter in two halves: the monitor's EDID strings are
// written to a GSettings key, then mutter is asked over D-Bus until it reports the tablet on that
// monitor's rectangle. The current monitor layout is read first, because the key's value depends
// on which other monitors are connected. Success therefore rests on mutter's own answer and not on
// the write. The helpers pass failures up as a false or null result with an error string, which
// becomes the caller's message.
const char gnome_tablet_schema[] = "org.gnome.desktop.peripherals.tablet";

// The ids are zero-padded to four digits, so vendor 0x56a with product 0x10 ends in
// "tablets/056a:0010/". GSettings requires the closing slash on a path.
std::string gnome_tablet_path(uint16_t vendor, uint16_t product)
{
	char path[64];
	snprintf(path, sizeof path, "/org/gnome/desktop/peripherals/tablets/%04x:%04x/", vendor, product);
	return path;
}

std::vector<std::string> gnome_output_value(const CompositorOutput &output,
					    const std::vector<CompositorOutput> &outputs)
{
	// One non-empty string is enough to go on; the value then keeps the empty ones in their
	// places.
	if (output.vendor.empty() && output.product.empty() && output.serial.empty())
		return {};
	std::vector<std::string> value = {output.vendor, output.product, output.serial};
	for (const CompositorOutput &other : outputs) {
		// The output is told from its twins by connector name alone. With identical strings A, B,
		// C on DP-1 and DP-2, the value for DP-2 becomes [A, B, C, DP-2]; without a twin it stays
		// at three entries.
		if (other.name == output.name || other.vendor != output.vendor || other.product != output.product ||
		    other.serial != output.serial)
			continue;
		value.push_back(output.name);
		break;
	}
	return value;
}

namespace {

// Limits the polling in map_tablet. A D-Bus call already under way at the deadline can stretch the
// wait further, by up to its own timeout.
constexpr auto mapping_wait = std::chrono::seconds(5);

std::string message_of(GError *error)
{
	return error ? error->message : "no answer";
}

std::string shown(const std::vector<std::string> &value)
{
	std::string s = "[";
	for (size_t i = 0; i < value.size(); i++)
		s += (i ? ", '" : "'") + value[i] + "'";
	return s + "]";
}

std::string shown(const Rect &r)
{
	char s[64];
	snprintf(s, sizeof s, "%dx%d+%d+%d", r.width, r.height, r.x, r.y);
	return s;
}

// The caller owns the reply and must release it; floating args are consumed by the call. A reply
// of another type than reply_type counts as a failure, so callers can unpack with fixed formats.
// The error string is written only on failure.
GVariant *call(GDBusConnection *bus, const char *service, const char *path, const char *interface,
	       const char *method, GVariant *args, const char *reply_type, std::string &error)
{
	g_autoptr(GError) failure = nullptr;
	GVariant *reply = g_dbus_connection_call_sync(bus, service, path, interface, method, args,
						      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 5000,
						      nullptr, &failure);
	if (!reply)
		error = message_of(failure);
	return reply;
}

// A monitor of GetCurrentState: which it is (its connector and EDID
// strings) and the size of its current mode. Where it lies is its logical
// monitor's.
struct MonitorIdentity {
	std::string connector, vendor, product, serial;
	int mode_width = 0, mode_height = 0;
};

// A monitor with no current mode stays in the list with a size of 0x0.
std::vector<MonitorIdentity> monitors_of(GVariant *list)
{
	std::vector<MonitorIdentity> monitors;
	GVariantIter it;
	g_variant_iter_init(&it, list);
	while (GVariant *m = g_variant_iter_next_value(&it)) {
		MonitorIdentity monitor;
		const char *connector, *vendor, *product, *serial;
		g_autoptr(GVariant) ids = g_variant_get_child_value(m, 0);
		// The & formats borrow the strings from ids, so they are copied into the monitor before
		// ids is released at the end of the turn.
		g_variant_get(ids, "(&s&s&s&s)", &connector, &vendor, &product, &serial);
		monitor = {connector, vendor, product, serial, 0, 0};
		g_autoptr(GVariant) modes = g_variant_get_child_value(m, 1);
		GVariantIter mode_it;
		g_variant_iter_init(&mode_it, modes);
		while (GVariant *mode = g_variant_iter_next_value(&mode_it)) {
			g_autoptr(GVariant) properties = g_variant_get_child_value(mode, 6);
			// Reset for each mode, because a lookup that finds no "is-current" leaves the variable
			// as it was.
			gboolean current = FALSE;
			if (g_variant_lookup(properties, "is-current", "b", &current) && current) {
				g_variant_get_child(mode, 1, "i", &monitor.mode_width);
				g_variant_get_child(mode, 2, "i", &monitor.mode_height);
			}
			g_variant_unref(mode);
		}
		monitors.push_back(monitor);
		g_variant_unref(m);
	}
	return monitors;
}

// mutter's layout modes: logical (sizes divided by the scale) or physical.
constexpr uint32_t layout_logical = 1;

// Joins two lists of the reply by connector: the monitors give identity and mode size, the logical
// monitors give position, scale and transform. On failure the caller's list is left untouched.
bool read_outputs(GDBusConnection *bus, std::vector<CompositorOutput> &out, std::string &error)
{
	g_autoptr(GVariant) state = call(bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
					 "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr,
					 "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})", error);
	if (!state) {
		error = "mutter's DisplayConfig does not answer: " + error;
		return false;
	}
	g_autoptr(GVariant) monitor_list = g_variant_get_child_value(state, 1);
	std::vector<MonitorIdentity> monitors = monitors_of(monitor_list);
	g_autoptr(GVariant) properties = g_variant_get_child_value(state, 3);
	// Stays logical when the reply carries no layout-mode property.
	uint32_t layout = layout_logical;
	g_variant_lookup(properties, "layout-mode", "u", &layout);

	out.clear();
	g_autoptr(GVariant) logical = g_variant_get_child_value(state, 2);
	GVariantIter it;
	g_variant_iter_init(&it, logical);
	while (GVariant *lm = g_variant_iter_next_value(&it)) {
		int x, y;
		double scale;
		uint32_t transform;
		gboolean primary;
		GVariantIter *shown_monitors;
		g_variant_get(lm, "(iiduba(ssss)@a{sv})", &x, &y, &scale, &transform, &primary, &shown_monitors,
			      nullptr);
		// A logical monitor mirrored on several monitors is one output
		// of the desktop; its first monitor names it.
		const char *connector = nullptr;
		// With an empty list the connector stays null and the loop below adds no output. The
		// string points into lm's data, so lm is released only after that loop.
		g_variant_iter_next(shown_monitors, "(&s&s&s&s)", &connector, nullptr, nullptr, nullptr);
		for (const MonitorIdentity &m : monitors) {
			if (!connector || m.connector != connector)
				continue;
			CompositorOutput o;
			o.name = m.connector;
			o.vendor = m.vendor;
			o.product = m.product;
			o.serial = m.serial;
			// Keeps the division below from meeting a zero or negative scale.
			o.scale = scale > 0 ? scale : 1;
			int width = m.mode_width, height = m.mode_height;
			// Odd transforms turn the monitor a quarter.
			if (transform % 2)
				std::swap(width, height);
			o.exact_width = width;
			o.exact_height = height;
			// A 3840x2160 mode at scale 1.75 gives an exact size of about 2194.29x1234.29 and a
			// rectangle of 2194x1234. In the physical layout both keep the mode's pixels.
			if (layout == layout_logical) {
				o.exact_width = width / o.scale;
				o.exact_height = height / o.scale;
				width = int(std::lround(o.exact_width));
				height = int(std::lround(o.exact_height));
			}
			o.rect = {x, y, width, height};
			out.push_back(o);
		}
		g_variant_iter_free(shown_monitors);
		g_variant_unref(lm);
	}
	return true;
}

// Where mutter maps the device now; false while it does not know it.
bool device_mapping(GDBusConnection *bus, const std::string &devnode, Rect &rect, std::string &error)
{
	// On failure rect keeps its earlier contents and error says why.
	g_autoptr(GVariant) reply = call(bus, "org.gnome.Mutter.InputMapping", "/org/gnome/Mutter/InputMapping",
					 "org.gnome.Mutter.InputMapping", "GetDeviceMapping",
					 g_variant_new("(o)", devnode.c_str()), "((iiii))", error);
	if (!reply)
		return false;
	g_variant_get(reply, "((iiii))", &rect.x, &rect.y, &rect.width, &rect.height);
	return true;
}

// libwacom's word on the ids: mutter maps a tablet onto a monitor of its
// own accord only when libwacom calls it a display tablet.
bool display_tablet(uint16_t vendor, uint16_t product)
{
	WacomDeviceDatabase *db = libwacom_database_new();
	if (!db)
		return false;
	// Null for ids the database does not hold, which then count as no display tablet.
	WacomDevice *device = libwacom_new_from_usbid(db, vendor, product, nullptr);
	bool display = device && (libwacom_get_integration_flags(device) & WACOM_DEVICE_INTEGRATED_DISPLAY);
	if (device)
		libwacom_destroy(device);
	libwacom_database_destroy(db);
	return display;
}

bool write_output_key(uint16_t vendor, uint16_t product, const std::vector<std::string> &value, std::string &error)
{
	// The schema is looked up first because creating a GSettings object for a schema that is not
	// installed aborts the process.
	GSettingsSchemaSource *source = g_settings_schema_source_get_default();
	g_autoptr(GSettingsSchema) schema =
		source ? g_settings_schema_source_lookup(source, gnome_tablet_schema, TRUE) : nullptr;
	if (!schema) {
		error = std::string("the schema ") + gnome_tablet_schema + " is not installed (gsettings-desktop-schemas)";
		return false;
	}
	// Without dconf GSettings keeps the key in this process's memory, and
	// mutter would never see it.
	if (!strcmp(G_OBJECT_TYPE_NAME(g_settings_backend_get_default()), "GMemorySettingsBackend")) {
		error = "GSettings has no dconf to write to (dconf-gsettings-backend)";
		return false;
	}
	std::string path = gnome_tablet_path(vendor, product);
	g_autoptr(GSettings) settings = g_settings_new_full(schema, nullptr, path.c_str());
	// Holds borrowed pointers, so value must outlive the call; the closing null marks the end of
	// the array.
	std::vector<const char *> strv;
	for (const std::string &s : value)
		strv.push_back(s.c_str());
	strv.push_back(nullptr);
	if (!g_settings_set_strv(settings, "output", strv.data())) {
		error = "GSettings refused the key output at " + path;
		return false;
	}
	// GSettings writes asynchronously. This blocks until the write has gone through, so that the
	// polling in map_tablet does not start ahead of it.
	g_settings_sync();
	return true;
}

// Has no data members: each request gets the session bus and reads the layout again, so monitors
// changed between two calls are seen.
class MutterCompositor : public Compositor {
public:
	const char *name() const override { return "mutter"; }

	bool outputs(std::vector<CompositorOutput> &out, std::string &error) override
	{
		g_autoptr(GDBusConnection) bus = session_bus(error);
		return bus && read_outputs(bus, out, error);
	}

	// Every way out fills said, on success too. True is returned only once mutter reports exactly
	// output.rect for the device.
	bool map_tablet(const TabletDevice &tablet, const CompositorOutput &output, std::string &said) override
	{
		std::string error;
		g_autoptr(GDBusConnection) bus = session_bus(error);
		std::vector<CompositorOutput> all;
		if (!bus || !read_outputs(bus, all, error)) {
			said = "mutter: " + error;
			return false;
		}
		std::vector<std::string> value = gnome_output_value(output, all);
		// Gives up before anything is written, since the settings could not name this monitor.
		if (value.empty()) {
			said = "mutter: the output " + output.name + " has no EDID to name it by";
			return false;
		}
		std::string path = gnome_tablet_path(tablet.vendor, tablet.product);
		if (!write_output_key(tablet.vendor, tablet.product, value, error)) {
			said = "mutter: " + error;
			return false;
		}
		// Starts each of the later messages. Missing libwacom data is only noted here and does not
		// stop the attempt, as mutter's answer decides.
		std::string settings = "GNOME's tablet settings at " + path + ": output " + shown(value);
		if (!display_tablet(tablet.vendor, tablet.product))
			settings += "; libwacom knows no display tablet with these ids "
				    "(pendisplay-bridge.tablet is missing from /usr/share/libwacom)";
		// mutter applies the key when it reads the change, and knows a
		// new device only once libinput has added it.
		Rect rect;
		bool known = false;
		// Asks before looking at the clock, so at least one answer is had. A wrong rectangle is
		// retried just like an unknown device, since mutter may still report the old mapping. The
		// 100 ms pauses allow roughly fifty questions in the five seconds, and known and rect
		// reflect the last one.
		for (auto end = std::chrono::steady_clock::now() + mapping_wait;;) {
			known = device_mapping(bus, tablet.devnode, rect, error);
			if ((known && rect == output.rect) || std::chrono::steady_clock::now() > end)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		if (!known) {
			said = settings + "; mutter does not say where it maps " + tablet.devnode + ": " + error;
			return false;
		}
		// The key stays written on this failure and on the one above; nothing restores the earlier
		// value.
		if (!(rect == output.rect)) {
			said = settings + "; mutter maps " + tablet.devnode + " onto " + shown(rect) + ", not " +
			       output.name + " " + shown(output.rect);
			return false;
		}
		said = settings + "; mutter maps " + tablet.devnode + " onto " + output.name + " " + shown(rect);
		return true;
	}

private:
	// Returns a reference the caller must release, or null with the reason in error.
	static GDBusConnection *session_bus(std::string &error)
	{
		g_autoptr(GError) failure = nullptr;
		GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
		if (!bus)
			error = "no session bus: " + message_of(failure);
		return bus;
	}
};

} // namespace

// The class is local to this file, so callers get it through here. Creating it does not touch the
// bus; a missing session shows up at the first request.
std::unique_ptr<Compositor> make_mutter_compositor()
{
	return std::make_unique<MutterCompositor>();
}
