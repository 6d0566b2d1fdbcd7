// KWin: the tablet mapped through its org.kde.KWin.InputDevice objects on the session bus, its outputs from Wayland.
#include "compositors/kwin.h"

#include <gio/gio.h>

#include <chrono>
#include <thread>

#include "compositors/wayland_layout.h"

namespace {

// Mapping a tablet is a chain of blocking session bus calls: list KWin's input devices, pick the
// one that is the bridge's tablet, write its outputName, then read it back. Only a read-back equal
// to the requested name counts as success. Outputs and change notices take another path, through
// WaylandLayout, and the output name passed to map_tablet is what goes into the D-Bus property.
// Failures come up as null or false with a text, which map_tablet turns into its one line.
const char kwin_service[] = "org.kde.KWin";
const char device_root[] = "/org/kde/KWin/InputDevice";
const char device_interface[] = "org.kde.KWin.InputDevice";
// A first look that is usually long enough; the bridge asks again after.
constexpr auto device_wait = std::chrono::seconds(1);

// "/dev/input/event7" gives "event7", the form KWin uses as the last element of a device's object
// path. A path without a slash comes back whole.
std::string basename_of(const std::string &path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string message_of(GError *error)
{
	return error ? error->message : "no answer";
}

// One call to KWin; null (and why) when it fails.
GVariant *call(GDBusConnection *bus, const std::string &path, const char *interface, const char *method,
	       GVariant *args, const char *reply_type, std::string &error)
{
	// The error text is copied out before failure is freed on return. A floating args is consumed
	// by the call, so callers don't unref it, but they own the reply. A reply of another type than
	// reply_type fails here too, so callers unpack its outer shape unchecked.
	g_autoptr(GError) failure = nullptr;
	GVariant *reply = g_dbus_connection_call_sync(bus, kwin_service, path.c_str(), interface, method, args,
						      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 5000,
						      nullptr, &failure);
	if (!reply)
		error = message_of(failure);
	return reply;
}

// A property of a device, as read back from KWin.
bool read_property(GDBusConnection *bus, const std::string &path, const char *name, GVariant **value,
		   std::string &error)
{
	GVariant *reply = call(bus, path, "org.freedesktop.DBus.Properties", "Get",
			       g_variant_new("(ss)", device_interface, name), "(v)", error);
	if (!reply)
		return false;
	// value gets a reference of its own, so it outlives the reply and the caller must release it.
	// Its inner type is not checked here.
	g_variant_get(reply, "(v)", value);
	g_variant_unref(reply);
	return true;
}

std::string string_of(GVariant *properties, const char *key)
{
	// "&s" only borrows from properties; the returned string is a copy. A missing key or a value
	// that is no string gives "".
	const char *s = nullptr;
	return g_variant_lookup(properties, key, "&s", &s) ? s : "";
}

bool list_devices(GDBusConnection *bus, std::vector<KwinDevice> &devices, std::string &error)
{
	GVariant *reply = call(bus, device_root, "org.freedesktop.DBus.Properties", "Get",
			       g_variant_new("(ss)", "org.kde.KWin.InputDeviceManager", "devicesSysNames"), "(v)",
			       error);
	if (!reply)
		return false;
	g_autoptr(GVariant) names = nullptr;
	g_variant_get(reply, "(v)", &names);
	g_variant_unref(reply);
	// The "(v)" reply type vouches only for the wrapper, and the loop below may read strings only
	// from an "as".
	if (!g_variant_is_of_type(names, G_VARIANT_TYPE("as"))) {
		error = "KWin's devicesSysNames is not a list of names";
		return false;
	}
	devices.clear();
	GVariantIter it;
	const char *sys_name;
	g_variant_iter_init(&it, names);
	while (g_variant_iter_next(&it, "&s", &sys_name)) {
		// Kept apart from error, so a device that vanished leaves no text behind in a listing that
		// succeeds.
		std::string why;
		GVariant *all = call(bus, std::string(device_root) + "/" + sys_name, "org.freedesktop.DBus.Properties",
				     "GetAll", g_variant_new("(s)", device_interface), "(a{sv})", why);
		// A device that went meanwhile is no longer a candidate.
		if (!all)
			continue;
		g_autoptr(GVariant) properties = g_variant_get_child_value(all, 0);
		g_variant_unref(all);
		KwinDevice d;
		d.sys_name = sys_name;
		d.name = string_of(properties, "name");
		g_variant_lookup(properties, "vendor", "u", &d.vendor);
		g_variant_lookup(properties, "product", "u", &d.product);
		// "b" writes a gboolean, which is as wide as an int, so a local of that type receives it.
		gboolean tool = FALSE;
		g_variant_lookup(properties, "tabletTool", "b", &tool);
		d.tablet_tool = tool;
		devices.push_back(d);
	}
	return true;
}

class KwinCompositor : public Compositor {
public:
	const char *name() const override { return "KWin"; }

	bool outputs(std::vector<CompositorOutput> &out, std::string &error) override
	{
		if (!wayland_.read(out, error))
			return false;
		// KWin's wl_output model is "MODEL/SERIAL" (Debian 12's KWin
		// 5.27): the monitor's serial, as X's EDID and mutter tell it.
		for (CompositorOutput &o : out) {
			// The last slash splits: "A/B/123" becomes product "A/B" and serial "123". Where a
			// serial is already known, product stays uncut.
			size_t slash = o.product.rfind('/');
			if (o.serial.empty() && slash != std::string::npos) {
				o.serial = o.product.substr(slash + 1);
				o.product.resize(slash);
			}
		}
		return true;
	}

	bool map_tablet(const TabletDevice &tablet, const CompositorOutput &output, std::string &said) override
	{
		g_autoptr(GError) failure = nullptr;
		g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
		if (!bus) {
			said = "KWin: no session bus: " + message_of(failure);
			return false;
		}
		// A device the bridge has just made reaches KWin through udev and
		// libinput a moment later.
		std::vector<KwinDevice> devices;
		std::string error;
		int i = -1;
		// The deadline is tested after a look, so there is at least one. It doesn't cut short a
		// call in progress, which may take up to its own five seconds. An ambiguous match is
		// retried like a missing device; a failed listing ends the wait at once.
		for (auto end = std::chrono::steady_clock::now() + device_wait; i < 0;) {
			if (!list_devices(bus, devices, error)) {
				said = "KWin: its input devices cannot be listed: " + error;
				return false;
			}
			i = kwin_device_for(devices, tablet);
			if (i >= 0 || std::chrono::steady_clock::now() > end)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		if (i < 0) {
			said = "KWin lists no input device " +
			       (tablet.devnode.empty() ? "named " + tablet.name : "on " + tablet.devnode);
			return false;
		}
		std::string path = std::string(device_root) + "/" + devices[i].sys_name;
		g_autoptr(GVariant) set = call(bus, path, "org.freedesktop.DBus.Properties", "Set",
					       g_variant_new("(ssv)", device_interface, "outputName",
							     g_variant_new_string(output.name.c_str())),
					       "()", error);
		if (!set) {
			said = "KWin: outputName of " + path + " cannot be set: " + error;
			return false;
		}
		g_autoptr(GVariant) value = nullptr;
		if (!read_property(bus, path, "outputName", &value, error)) {
			said = "KWin: outputName of " + path + " cannot be read back: " + error;
			return false;
		}
		// now points into value, which lives until the function returns. A value that is no string
		// reads as "".
		const char *now = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr)
										     : "";
		if (output.name != now) {
			said = "KWin kept " + path + " on output \"" + now + "\", not " + output.name;
			return false;
		}
		said = "KWin maps " + path + " (" + tablet.devnode + ") onto output " + output.name;
		return true;
	}

	// Measured on KWin 5.27: the last pixel's centre of an output, at
	// 1919.5, went to the surface of the output beyond.
	bool rounds_to_output() const override { return true; }
	int fd() const override { return wayland_.fd(); }
	bool changed() override { return wayland_.changed(); }

private:
	WaylandLayout wayland_;
};

} // namespace

int kwin_device_for(const std::vector<KwinDevice> &devices, const TabletDevice &tablet)
{
	// A known devnode decides alone: with no match there is no fallback to name and ids, which
	// another device could share.
	if (!tablet.devnode.empty()) {
		std::string sys_name = basename_of(tablet.devnode);
		for (size_t i = 0; i < devices.size(); i++)
			if (devices[i].sys_name == sys_name)
				return int(i);
		return -1;
	}
	int found = -1;
	for (size_t i = 0; i < devices.size(); i++) {
		const KwinDevice &d = devices[i];
		if (!d.tablet_tool || d.name != tablet.name || d.vendor != tablet.vendor || d.product != tablet.product)
			continue;
		// Two tablet tools with the same name and ids can't be told apart, so neither is chosen.
		if (found >= 0)
			return -1;
		found = int(i);
	}
	return found;
}

std::unique_ptr<Compositor> make_kwin_compositor()
{
	return std::make_unique<KwinCompositor>();
}
