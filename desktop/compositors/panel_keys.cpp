// The desktop's own tablet panel beside the bridge: GNOME's GSettings and KWin's device properties read, and who holds what.
#include "compositors/panel_keys.h"

#include <gio/gio.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compositors/mutter.h"

namespace {

const char gnome_stylus_schema[] = "org.gnome.desktop.peripherals.tablet.stylus";

bool same(const std::vector<double> &values, const std::vector<double> &neutral)
{
	if (values.size() != neutral.size())
		return false;
	for (size_t i = 0; i < values.size(); i++)
		if (std::fabs(values[i] - neutral[i]) > 1e-6)
			return false;
	return true;
}

std::string number(double v)
{
	char s[32];
	snprintf(s, sizeof s, "%g", v);
	return s;
}

std::string list_of(const std::vector<double> &values)
{
	std::string s = "[";
	for (size_t i = 0; i < values.size(); i++)
		s += (i ? ", " : "") + number(values[i]);
	return s + "]";
}

// One stage of the profile against the desktop's key for it: the words for
// the log, and whether the desktop's value holds.
struct Stage {
	const char *key;     // the desktop's, as its settings name it
	std::string value;   // as read, for the log
	bool neutral = true; // at the value that changes nothing
	const char *profile; // the profile's key that yields to it
};

// "pressure-curve [0, 50, 50, 100] holds: the profile's pressure-curve is set aside".
std::string said(const std::vector<Stage> &stages)
{
	std::string s;
	for (const Stage &st : stages) {
		s += s.empty() ? "" : "; ";
		s += std::string(st.key) + " " + st.value;
		s += st.neutral ? std::string(" is neutral: the profile's ") + st.profile + " applies"
				: std::string(" holds: the profile's ") + st.profile + " is set aside";
	}
	return s;
}

GSettings *gnome_settings(const char *schema_id, const std::string &path, std::string &error)
{
	GSettingsSchemaSource *source = g_settings_schema_source_get_default();
	g_autoptr(GSettingsSchema) schema = source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
	if (!schema) {
		error = std::string("the schema ") + schema_id + " is not installed (gsettings-desktop-schemas)";
		return nullptr;
	}
	return g_settings_new_full(schema, nullptr, path.c_str());
}

// A key of GNOME's of type "ai" or "ad", as doubles.
std::vector<double> gnome_numbers(GSettings *settings, const char *key)
{
	g_autoptr(GVariant) value = g_settings_get_value(settings, key);
	std::vector<double> out;
	GVariantIter it;
	g_variant_iter_init(&it, value);
	while (GVariant *v = g_variant_iter_next_value(&it)) {
		out.push_back(g_variant_is_of_type(v, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(v)
									    : g_variant_get_double(v));
		g_variant_unref(v);
	}
	return out;
}

// mutter 43 bends the stylus's pressure by its pressure-curve and moves the
// positions by the tablet's area (the calibration matrix it gives
// libinput); keep-aspect changes nothing on the bridge's tablet, whose axes
// have the output's own proportions, and left-handed is not offered for it.
PanelOwners gnome_owners(const TabletDevice &tablet)
{
	PanelOwners out;
	std::string error;
	std::string stylus_path = gnome_stylus_path(tablet.vendor, tablet.product);
	std::string tablet_path = gnome_tablet_path(tablet.vendor, tablet.product);
	g_autoptr(GSettings) stylus = gnome_settings(gnome_stylus_schema, stylus_path, error);
	g_autoptr(GSettings) area = stylus ? gnome_settings(gnome_tablet_schema, tablet_path, error) : nullptr;
	if (!area) {
		out.words = "GNOME's tablet settings cannot be read: " + error;
		return out;
	}
	std::vector<double> curve = gnome_numbers(stylus, "pressure-curve");
	std::vector<double> padding = gnome_numbers(area, "area");
	out.read = true;
	// mutter applies neither key unless it has four numbers.
	out.curve = curve.size() == 4 && !gnome_curve_neutral(curve);
	out.calibration = padding.size() == 4 && !gnome_area_neutral(padding);
	std::vector<Stage> stages = {
		{"pressure-curve", list_of(curve) + " at " + stylus_path, !out.curve, "pressure-curve"},
		{"area", list_of(padding) + " at " + tablet_path, !out.calibration, "calibration"},
	};
	out.words = "GNOME's tablet settings: " + said(stages);
	return out;
}

// A property of KWin's device object; null (and why) when it cannot be read.
GVariant *kwin_property(GDBusConnection *bus, const std::string &path, const char *name, std::string &error)
{
	g_autoptr(GError) failure = nullptr;
	g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
		bus, "org.kde.KWin", path.c_str(), "org.freedesktop.DBus.Properties", "Get",
		g_variant_new("(ss)", "org.kde.KWin.InputDevice", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
		5000, nullptr, &failure);
	if (!reply) {
		error = std::string(name) + " of " + path + ": " + (failure ? failure->message : "no answer");
		return nullptr;
	}
	GVariant *value = nullptr;
	g_variant_get(reply, "(v)", &value);
	return value;
}

std::vector<double> doubles_of(GVariant *value)
{
	std::vector<double> out;
	if (g_variant_is_of_type(value, G_VARIANT_TYPE("ad"))) {
		gsize n = 0;
		const double *d = static_cast<const double *>(g_variant_get_fixed_array(value, &n, sizeof(double)));
		out.assign(d, d + n);
	} else if (g_variant_is_of_type(value, G_VARIANT_TYPE("(dddd)"))) {
		double v[4];
		g_variant_get(value, "(dddd)", &v[0], &v[1], &v[2], &v[3]);
		out.assign(v, v + 4);
	}
	return out;
}


// KWin 5.27 gives libinput the calibration matrix of its kcminputrc, maps
// the tablet onto its outputArea of the output and turns it by its
// orientation; it has no pressure curve, and left-handed is not offered for
// the bridge's tablet.
PanelOwners kwin_owners(const TabletDevice &tablet)
{
	PanelOwners out;
	if (tablet.devnode.empty()) {
		out.words = "KWin's device settings cannot be read without the device's node";
		return out;
	}
	std::string path = "/org/kde/KWin/InputDevice/" + tablet.devnode.substr(tablet.devnode.rfind('/') + 1);
	std::string error;
	g_autoptr(GError) failure = nullptr;
	g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
	g_autoptr(GVariant) matrix = bus ? kwin_property(bus, path, "calibrationMatrix", error) : nullptr;
	g_autoptr(GVariant) area = matrix ? kwin_property(bus, path, "outputArea", error) : nullptr;
	g_autoptr(GVariant) turn = area ? kwin_property(bus, path, "orientation", error) : nullptr;
	if (!turn) {
		out.words = "KWin's device settings cannot be read: " +
			    (bus ? error : std::string("no session bus: ") + failure->message);
		return out;
	}
	std::vector<double> m = doubles_of(matrix), rect = doubles_of(area);
	int orientation = g_variant_is_of_type(turn, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(turn) : 0;
	bool identity = kwin_matrix_neutral(m), full = kwin_area_neutral(rect);
	out.read = true;
	out.calibration = !identity || !full;
	out.rotation = orientation != 0;
	std::vector<Stage> stages = {
		{"calibrationMatrix", list_of(m), identity, "calibration"},
		{"outputArea", list_of(rect), full, "calibration"},
		{"orientation", std::to_string(orientation), !out.rotation, "rotation"},
	};
	out.words = "KWin's settings of " + path + ": " + said(stages);
	return out;
}

// Where dconf and KConfig keep a user's settings.
std::string config_folder()
{
	const char *xdg = getenv("XDG_CONFIG_HOME");
	if (xdg && xdg[0] == '/')
		return xdg;
	const char *home = getenv("HOME");
	return home && home[0] == '/' ? std::string(home) + "/.config" : "";
}

// The entries whose save is a change of the panel's settings: dconf's
// database (in its folder "dconf") and KWin's kcminputrc, which dconf and
// KConfig write anew and rename over the old; and the folders that hold
// them, which may come only with the first setting saved.
bool panel_file(const inotify_event *e, const std::string &config)
{
	if (!e->len)
		return false;
	const char *folder = strrchr(config.c_str(), '/') + 1;
	return !strcmp(e->name, "user") || !strcmp(e->name, "kcminputrc") || !strcmp(e->name, "dconf") ||
	       !strcmp(e->name, folder);
}

} // namespace

PanelWatch::PanelWatch(std::unique_ptr<Compositor> compositor) : inner_(std::move(compositor)), config_(config_folder())
{
	if (config_.empty())
		return;
	inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	epoll_ = epoll_create1(EPOLL_CLOEXEC);
	if (inotify_ < 0 || epoll_ < 0)
		return;
	epoll_event e = {};
	e.events = EPOLLIN;
	e.data.fd = inotify_;
	epoll_ctl(epoll_, EPOLL_CTL_ADD, inotify_, &e);
	watch_folders();
}

int PanelWatch::fd() const
{
	if (epoll_ < 0 || inotify_ < 0)
		return inner_->fd();
	int now = inner_->fd();
	if (now == inner_fd_)
		return epoll_;
	if (inner_fd_ >= 0)
		epoll_ctl(epoll_, EPOLL_CTL_DEL, inner_fd_, nullptr);
	inner_fd_ = now;
	epoll_event e = {};
	e.events = EPOLLIN;
	e.data.fd = now;
	if (now >= 0)
		epoll_ctl(epoll_, EPOLL_CTL_ADD, now, &e);
	return epoll_;
}

PanelWatch::~PanelWatch()
{
	if (epoll_ >= 0)
		close(epoll_);
	if (inotify_ >= 0)
		close(inotify_);
}

// The configuration folder and dconf's in it may come only with the first
// setting saved (on a new account, after the bridge started): the folder
// above each tells when it does, and it is watched from then on. dconf's
// readers, the bridge among them, take a new value only once the writer
// has flagged their shared memory (it writes the flag into
// $XDG_RUNTIME_DIR/dconf/user and removes the file, after it renamed the
// new database into place): that flag is the moment a read sees the change.
void PanelWatch::watch_folders()
{
	const uint32_t mask = IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE;
	std::string above = config_.substr(0, config_.rfind('/'));
	inotify_add_watch(inotify_, above.empty() ? "/" : above.c_str(), IN_MOVED_TO | IN_CREATE);
	inotify_add_watch(inotify_, config_.c_str(), mask);
	inotify_add_watch(inotify_, (config_ + "/dconf").c_str(), mask);
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime && runtime[0] == '/')
		inotify_add_watch(inotify_, (std::string(runtime) + "/dconf").c_str(), IN_MODIFY | IN_DELETE);
}

void PanelWatch::follow()
{
	if (inotify_ >= 0)
		watch_folders();
}

bool PanelWatch::changed()
{
	epoll_event ready[2];
	if (epoll_ < 0 || inotify_ < 0)
		return inner_->changed();
	int n = epoll_wait(epoll_, ready, 2, 0);
	bool changed = false;
	for (int i = 0; i < n; i++) {
		if (ready[i].data.fd != inotify_) {
			changed = inner_->changed();
			continue;
		}
		alignas(inotify_event) char buffer[4096];
		for (ssize_t got; (got = read(inotify_, buffer, sizeof buffer)) > 0;)
			for (char *at = buffer; at < buffer + got;) {
				const inotify_event *e = reinterpret_cast<const inotify_event *>(at);
				saved_ |= panel_file(e, config_);
				at += sizeof(inotify_event) + e->len;
			}
		watch_folders();
	}
	return changed;
}

bool PanelWatch::saved()
{
	bool was = saved_;
	saved_ = false;
	return was;
}

std::unique_ptr<Compositor> watch_panel(std::unique_ptr<Compositor> compositor)
{
	if (!compositor || (strcmp(compositor->name(), "mutter") && strcmp(compositor->name(), "KWin")))
		return compositor;
	return std::make_unique<PanelWatch>(std::move(compositor));
}

std::string gnome_stylus_path(uint16_t vendor, uint16_t product)
{
	char path[80];
	snprintf(path, sizeof path, "/org/gnome/desktop/peripherals/stylus/default-%04x:%04x/", vendor, product);
	return path;
}

bool gnome_curve_neutral(const std::vector<double> &curve)
{
	return same(curve, {0, 0, 100, 100});
}

bool gnome_area_neutral(const std::vector<double> &area)
{
	return same(area, {0, 0, 0, 0});
}

bool kwin_matrix_neutral(const std::vector<double> &matrix)
{
	return same(matrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

bool kwin_area_neutral(const std::vector<double> &area)
{
	return same(area, {0, 0, 1, 1});
}

PanelOwners panel_owners(const char *compositor, const TabletDevice &tablet)
{
	if (!strcmp(compositor, "mutter"))
		return gnome_owners(tablet);
	if (!strcmp(compositor, "KWin"))
		return kwin_owners(tablet);
	return {};
}
