// The bridge's own logind session: found through sd-login and logind's Manager, its Active property followed with sd-bus.
#include "bridge/session_follower.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

namespace {

const char login1_service[] = "org.freedesktop.login1";
const char manager_path[] = "/org/freedesktop/login1";
const char manager_interface[] = "org.freedesktop.login1.Manager";
const char session_interface[] = "org.freedesktop.login1.Session";
const char properties_interface[] = "org.freedesktop.DBus.Properties";
const uint64_t call_limit_us = 5 * 1000 * 1000;

std::string taken(char *text)
{
	std::string s = text ? text : "";
	free(text);
	return s;
}

// The session logind counts this process in: the one of its cgroup; else
// the one its environment names, for a process started outside the
// session's scope (a user service); else the user's graphical session.
std::string own_session()
{
	char *id = nullptr;
	if (sd_pid_get_session(0, &id) >= 0 && id)
		return taken(id);
	const char *named = getenv("XDG_SESSION_ID");
	if (named && *named)
		return named;
	if (sd_uid_get_display(getuid(), &id) >= 0 && id)
		return taken(id);
	return "";
}

std::string error_text(const sd_bus_error &e, int r)
{
	if (sd_bus_error_is_set(&e))
		return e.message ? e.message : e.name;
	return strerror(-r);
}

} // namespace

SessionFollower::~SessionFollower()
{
	close();
}

void SessionFollower::close()
{
	match_ = sd_bus_slot_unref(match_);
	bus_ = sd_bus_flush_close_unref(bus_);
}

bool SessionFollower::open(std::string &why)
{
	close();
	active_ = true;
	id_ = own_session();
	if (id_.empty()) {
		why = "this process belongs to no session";
		return false;
	}
	int r = sd_bus_open_system(&bus_);
	if (r < 0) {
		bus_ = nullptr;
		why = std::string("no system bus: ") + strerror(-r);
		return false;
	}
	// A logind that does not answer holds the bridge's start up this long,
	// not sd-bus's 25 s.
	sd_bus_set_method_call_timeout(bus_, call_limit_us);
	sd_bus_error error = SD_BUS_ERROR_NULL;
	sd_bus_message *reply = nullptr;
	r = sd_bus_call_method(bus_, login1_service, manager_path, manager_interface, "GetSession", &error, &reply, "s",
			       id_.c_str());
	const char *path = nullptr;
	if (r >= 0)
		r = sd_bus_message_read(reply, "o", &path);
	if (r >= 0)
		path_ = path;
	sd_bus_message_unref(reply);
	if (r < 0) {
		why = "logind does not give session " + id_ + ": " + error_text(error, r);
		sd_bus_error_free(&error);
		close();
		return false;
	}
	// The match before the first read: a change between the two is seen.
	r = sd_bus_match_signal(bus_, &match_, login1_service, path_.c_str(), properties_interface, "PropertiesChanged",
				on_properties_changed, this);
	if (r < 0) {
		why = std::string("cannot follow the session: ") + strerror(-r);
		close();
		return false;
	}
	if (!read_active()) {
		why = "logind does not tell whether session " + id_ + " is active";
		close();
		return false;
	}
	// What came with the replies is taken now: poll would not tell of it.
	while (sd_bus_process(bus_, nullptr) > 0)
		;
	return true;
}

bool SessionFollower::read_active()
{
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int value = 0;
	int r = sd_bus_get_property_trivial(bus_, login1_service, path_.c_str(), session_interface, "Active", &error, 'b',
					    &value);
	sd_bus_error_free(&error);
	if (r < 0)
		return false;
	active_ = value != 0;
	return true;
}

int SessionFollower::fd() const
{
	return bus_ ? sd_bus_get_fd(bus_) : -1;
}

short SessionFollower::events() const
{
	int e = bus_ ? sd_bus_get_events(bus_) : 0;
	return short(e > 0 ? e : 0);
}

bool SessionFollower::changed(std::string &why)
{
	if (!bus_)
		return false;
	bool was = active_;
	int r;
	while ((r = sd_bus_process(bus_, nullptr)) > 0)
		;
	if (r < 0) {
		// The hidraw node's access is logind's to give: without the bus the
		// pen goes to whoever may open it, as without logind.
		why = std::string("the system bus went away: ") + strerror(-r);
		close();
		active_ = true;
	}
	return active_ != was;
}

// PropertiesChanged of the session: Active's new value, or Active named
// as invalidated and read again.
int SessionFollower::on_properties_changed(sd_bus_message *m, void *self, sd_bus_error *)
{
	SessionFollower *f = static_cast<SessionFollower *>(self);
	const char *interface = nullptr;
	if (sd_bus_message_read(m, "s", &interface) < 0 || strcmp(interface, session_interface) != 0)
		return 0;
	if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
		return 0;
	while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
		const char *name = nullptr;
		int value = 0;
		if (sd_bus_message_read(m, "s", &name) < 0)
			return 0;
		if (strcmp(name, "Active") != 0) {
			if (sd_bus_message_skip(m, "v") < 0)
				return 0;
		} else if (sd_bus_message_read(m, "v", "b", &value) >= 0) {
			f->active_ = value != 0;
		} else {
			return 0;
		}
		sd_bus_message_exit_container(m);
	}
	sd_bus_message_exit_container(m);
	char **invalidated = nullptr;
	if (sd_bus_message_read_strv(m, &invalidated) < 0)
		return 0;
	bool ask = false;
	for (char **name = invalidated; name && *name; name++)
		ask = ask || strcmp(*name, "Active") == 0;
	for (char **name = invalidated; name && *name; name++)
		free(*name);
	free(invalidated);
	if (ask)
		f->read_active();
	return 0;
}
