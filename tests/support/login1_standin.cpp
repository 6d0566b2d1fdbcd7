// A stand-in for systemd-logind on a test's system bus: sessions on seat0, switched between as logind does, under logind's own names.
//
//   login1_standin [--ready FILE] [--active ID] [--invalidate] ID[:UID]...
//
// Every name, path, signature and error is logind's, for the part it
// serves: the Manager's GetSession, GetSessionByPID, ListSessions and
// ActivateSession, each Session's Activate and properties, and seat0's
// ActiveSession and Sessions. A switch changes Active and State; as
// logind does, PropertiesChanged tells of Active alone. Which session a process belongs to, which
// logind reads from its cgroup, is read from its XDG_SESSION_ID here.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

namespace {

// Answers logind's D-Bus calls from a single-threaded loop over one list of sessions. main fills
// the list from the arguments, marks one session active, registers the objects, takes the bus name
// and then lets sd_bus_process dispatch to the handlers. Lookups and property getters read the
// list at the time of the call, so replies follow the latest switch. Both ways of activating a
// session end in activate(), which changes the flags and then sends the signals.
const char manager_path[] = "/org/freedesktop/login1";
const char seat_path[] = "/org/freedesktop/login1/seat/seat0";
const char session_interface[] = "org.freedesktop.login1.Session";

struct Session {
	std::string id;
	uint32_t uid;
	std::string path;
	// True for one session at a time: main sets the first, and activate() clears the old one
	// before it sets the new.
	bool active = false;
};

std::vector<Session> sessions;
sd_bus *bus = nullptr;
bool invalidate = false; // --invalidate: Active named without its value

// Builds an object path, escaping what a path element may not hold, a leading digit included: id
// "2" under the session prefix becomes /org/freedesktop/login1/session/_32. Returns "" when
// encoding fails.
std::string encoded(const char *prefix, const std::string &id)
{
	char *path = nullptr;
	if (sd_bus_path_encode(prefix, id.c_str(), &path) < 0)
		return "";
	std::string s = path;
	free(path);
	return s;
}

// With duplicate ids the first one listed wins; an unknown id gives null, which callers turn into
// a D-Bus error.
Session *find(const std::string &id)
{
	for (Session &s : sessions)
		if (s.id == id)
			return &s;
	return nullptr;
}

Session *active_session()
{
	for (Session &s : sessions)
		if (s.active)
			return &s;
	return nullptr;
}

// What logind reads from the process's cgroup.
Session *session_of_pid(pid_t pid)
{
	// This is the environment the process was started with, so a later setenv in it doesn't show.
	// A process that is gone or unreadable leaves the text empty, and the result is null.
	std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string key = "XDG_SESSION_ID=";
	// Entries end in a NUL, and the loop steps from one entry's start to the next, so the key
	// can't match in the middle of another variable. For "A=1", NUL, "XDG_SESSION_ID=2", NUL, the
	// first entry ends at 3, the second starts at 4, and the 15-character key leaves "2".
	for (size_t at = 0; at < all.size();) {
		size_t end = all.find('\0', at);
		if (end == std::string::npos)
			end = all.size();
		if (!all.compare(at, key.size(), key))
			return find(all.substr(at + key.size(), end - at - key.size()));
		at = end + 1;
	}
	return nullptr;
}

Session *session_of_caller(sd_bus_message *m)
{
	sd_bus_creds *creds = nullptr;
	pid_t pid = 0;
	// The message carries only the sender's bus name; the process id behind it comes from the bus.
	if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_PID, &creds) < 0)
		return nullptr;
	int r = sd_bus_creds_get_pid(creds, &pid);
	sd_bus_creds_unref(creds);
	return r < 0 ? nullptr : session_of_pid(pid);
}

// Active's change told as logind tells it, with the new value; or, with
// --invalidate, named as invalidated for the client to ask.
void announce(const Session &s)
{
	if (!invalidate) {
		// sd-bus fetches the value through session_property while it builds the signal, so the
		// active flag must already hold its new state.
		sd_bus_emit_properties_changed(bus, s.path.c_str(), session_interface, "Active", nullptr);
		return;
	}
	sd_bus_message *m = nullptr;
	int r = sd_bus_message_new_signal(bus, &m, s.path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged");
	// The 0 makes the dictionary of changed values empty; the 1 is the length of the list of
	// invalidated names, which holds just Active.
	if (r >= 0)
		r = sd_bus_message_append(m, "sa{sv}as", session_interface, 0, 1, "Active");
	if (r >= 0)
		sd_bus_send(bus, m, nullptr);
	sd_bus_message_unref(m);
}

// Switching to the session that is already active does nothing and sends no signal. Otherwise both
// flags change before the first signal, so a client that asks on hearing it never finds two active
// sessions. Going from 1 to 2 announces 1, then 2, then the seat's ActiveSession.
void activate(Session &to)
{
	Session *was = active_session();
	if (was == &to)
		return;
	if (was)
		was->active = false;
	to.active = true;
	fprintf(stderr, "login1: session %s is active\n", to.id.c_str());
	if (was)
		announce(*was);
	announce(to);
	sd_bus_emit_properties_changed(bus, seat_path, "org.freedesktop.login1.Seat", "ActiveSession", nullptr);
}

// Shared end of the path lookups: a null session becomes the named error. sd_bus_error_set copies
// the text and returns a negative code, so callers may pass a local string and return the result
// directly.
int reply_path(sd_bus_message *m, Session *s, sd_bus_error *error, const char *name, const char *text)
{
	if (!s)
		return sd_bus_error_set(error, name, text);
	return sd_bus_reply_method_return(m, "o", s->path.c_str());
}

int get_session(sd_bus_message *m, void *, sd_bus_error *error)
{
	const char *id;
	int r = sd_bus_message_read(m, "s", &id);
	// Returning a negative code from a handler makes sd-bus send the error reply.
	if (r < 0)
		return r;
	// "", "self" and "auto" are the caller's own.
	bool own = !*id || !strcmp(id, "self") || !strcmp(id, "auto");
	Session *s = own ? session_of_caller(m) : find(id);
	// The error differs by case: a failed lookup of the caller's own session is about its process,
	// a failed lookup by id is about the id.
	if (own)
		return reply_path(m, s, error, "org.freedesktop.login1.NoSessionForPID",
				  "Caller does not belong to any known session");
	std::string text = std::string("No session '") + id + "' known";
	return reply_path(m, s, error, "org.freedesktop.login1.NoSuchSession", text.c_str());
}

int get_session_by_pid(sd_bus_message *m, void *, sd_bus_error *error)
{
	uint32_t pid;
	int r = sd_bus_message_read(m, "u", &pid);
	if (r < 0)
		return r;
	// PID 0 stands for the caller.
	Session *s = pid == 0 ? session_of_caller(m) : session_of_pid(pid_t(pid));
	std::string text = "PID " + std::to_string(pid) + " does not belong to any known session";
	return reply_path(m, s, error, "org.freedesktop.login1.NoSessionForPID", text.c_str());
}

// Each step runs only if r is still non-negative, so the first failure skips the rest and is
// returned, while the reply is still released at the end.
int list_sessions(sd_bus_message *m, void *, sd_bus_error *)
{
	sd_bus_message *reply = nullptr;
	int r = sd_bus_message_new_method_return(m, &reply);
	if (r >= 0)
		r = sd_bus_message_open_container(reply, 'a', "(susso)");
	for (const Session &s : sessions)
		if (r >= 0)
			r = sd_bus_message_append(reply, "(susso)", s.id.c_str(), s.uid, "user", "seat0", s.path.c_str());
	if (r >= 0)
		r = sd_bus_message_close_container(reply);
	// A null bus means the connection the reply was created for.
	if (r >= 0)
		r = sd_bus_send(nullptr, reply, nullptr);
	sd_bus_message_unref(reply);
	return r;
}

int activate_session(sd_bus_message *m, void *, sd_bus_error *error)
{
	const char *id;
	int r = sd_bus_message_read(m, "s", &id);
	if (r < 0)
		return r;
	Session *s = find(id);
	if (!s)
		return sd_bus_error_setf(error, "org.freedesktop.login1.NoSuchSession", "No session '%s' known", id);
	// The switch and its signals come before the reply, so the new state is in force once the
	// caller has its answer.
	activate(*s);
	return sd_bus_reply_method_return(m, "");
}

// userdata is the Session that main registered for this object path, so no lookup is needed.
int session_activate(sd_bus_message *m, void *userdata, sd_bus_error *)
{
	activate(*static_cast<Session *>(userdata));
	return sd_bus_reply_method_return(m, "");
}

// One getter serves the whole session_vtable, told apart by property name. The types appended must
// match the signature declared there. Names not matched fall through to a false boolean, so a new
// property of another type needs a branch of its own.
int session_property(sd_bus *, const char *, const char *, const char *property, sd_bus_message *reply,
		     void *userdata, sd_bus_error *)
{
	const Session &s = *static_cast<Session *>(userdata);
	std::string p = property;
	if (p == "Id")
		return sd_bus_message_append(reply, "s", s.id.c_str());
	if (p == "User")
		return sd_bus_message_append(reply, "(uo)", s.uid, encoded("/org/freedesktop/login1/user", std::to_string(s.uid)).c_str());
	if (p == "Name")
		return sd_bus_message_append(reply, "s", "user");
	if (p == "Seat")
		return sd_bus_message_append(reply, "(so)", "seat0", seat_path);
	if (p == "Type")
		return sd_bus_message_append(reply, "s", "wayland");
	if (p == "Class")
		return sd_bus_message_append(reply, "s", "user");
	if (p == "Service")
		return sd_bus_message_append(reply, "s", "pendisplay-test");
	if (p == "Active")
		return sd_bus_message_append(reply, "b", int(s.active));
	if (p == "State")
		return sd_bus_message_append(reply, "s", s.active ? "active" : "online");
	// Remote, IdleHint, LockedHint.
	return sd_bus_message_append(reply, "b", 0);
}

int seat_property(sd_bus *, const char *, const char *, const char *property, sd_bus_message *reply, void *,
		  sd_bus_error *)
{
	std::string p = property;
	if (p == "Id")
		return sd_bus_message_append(reply, "s", "seat0");
	if (p == "ActiveSession") {
		Session *s = active_session();
		// An object path can't be empty, so "/" stands in when no session is active.
		return sd_bus_message_append(reply, "(so)", s ? s->id.c_str() : "", s ? s->path.c_str() : "/");
	}
	// Reached for Sessions, the one remaining property in seat_vtable.
	int r = sd_bus_message_open_container(reply, 'a', "(so)");
	for (const Session &s : sessions)
		if (r >= 0)
			r = sd_bus_message_append(reply, "(so)", s.id.c_str(), s.path.c_str());
	return r < 0 ? r : sd_bus_message_close_container(reply);
}

// The signature strings are a contract with the handlers: sd-bus checks incoming arguments against
// them, and each handler must read and reply with the same types.
const sd_bus_vtable manager_vtable[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_METHOD("GetSession", "s", "o", get_session, SD_BUS_VTABLE_UNPRIVILEGED),
	SD_BUS_METHOD("GetSessionByPID", "u", "o", get_session_by_pid, SD_BUS_VTABLE_UNPRIVILEGED),
	SD_BUS_METHOD("ListSessions", "", "a(susso)", list_sessions, SD_BUS_VTABLE_UNPRIVILEGED),
	SD_BUS_METHOD("ActivateSession", "s", "", activate_session, SD_BUS_VTABLE_UNPRIVILEGED),
	SD_BUS_VTABLE_END,
};

// Active needs its EMITS_CHANGE flag because announce() emits it by name, which sd-bus refuses for
// a property without a change flag. State has none, so it changes silently.
const sd_bus_vtable session_vtable[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("Id", "s", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("User", "(uo)", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Name", "s", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Seat", "(so)", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Remote", "b", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Service", "s", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Type", "s", session_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
	SD_BUS_PROPERTY("Class", "s", session_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("Active", "b", session_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
	SD_BUS_PROPERTY("State", "s", session_property, 0, 0),
	SD_BUS_PROPERTY("IdleHint", "b", session_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
	SD_BUS_PROPERTY("LockedHint", "b", session_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
	SD_BUS_METHOD("Activate", "", "", session_activate, SD_BUS_VTABLE_UNPRIVILEGED),
	SD_BUS_VTABLE_END,
};

// ActiveSession is emitted by activate(), hence its flag. The getter works from the shared list,
// so main registers this object without userdata.
const sd_bus_vtable seat_vtable[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("Id", "s", seat_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_PROPERTY("ActiveSession", "(so)", seat_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
	SD_BUS_PROPERTY("Sessions", "a(so)", seat_property, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
	SD_BUS_VTABLE_END,
};

// sd-bus returns errors as negative errno values, so r is negated for strerror.
int fail(const char *what, int r)
{
	fprintf(stderr, "login1: %s: %s\n", what, strerror(-r));
	return 1;
}

} // namespace

int main(int argc, char **argv)
{
	std::string ready, active;
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		if (a == "--ready" && i + 1 < argc) {
			ready = argv[++i];
		} else if (a == "--invalidate") {
			invalidate = true;
		} else if (a == "--active" && i + 1 < argc) {
			active = argv[++i];
		} else {
			// "2:1001" gives id "2" and uid 1001. Without a colon the uid is this process's own,
			// and substr with npos takes the whole argument as the id.
			size_t colon = a.find(':');
			uint32_t uid = colon == std::string::npos ? getuid() : uint32_t(strtoul(a.c_str() + colon + 1, nullptr, 10));
			std::string id = a.substr(0, colon);
			sessions.push_back({id, uid, encoded("/org/freedesktop/login1/session", id)});
		}
	}
	if (sessions.empty()) {
		fprintf(stderr, "usage: login1_standin [--ready FILE] [--active ID] [--invalidate] ID[:UID]...\n");
		return 2;
	}
	(find(active) ? *find(active) : sessions.front()).active = true;

	int r = sd_bus_open_system(&bus);
	if (r < 0)
		return fail("system bus", r);
	if ((r = sd_bus_add_object_vtable(bus, nullptr, manager_path, "org.freedesktop.login1.Manager", manager_vtable,
					  nullptr)) < 0)
		return fail("manager", r);
	if ((r = sd_bus_add_object_vtable(bus, nullptr, seat_path, "org.freedesktop.login1.Seat", seat_vtable, nullptr)) < 0)
		return fail("seat", r);
	// Each object keeps a pointer into the vector, so sessions must not grow or be reordered from
	// here on.
	for (Session &s : sessions)
		if ((r = sd_bus_add_object_vtable(bus, nullptr, s.path.c_str(), session_interface, session_vtable, &s)) < 0)
			return fail("session", r);
	// The name is requested after the objects are registered, so a client that sees it appear can
	// call them at once.
	if ((r = sd_bus_request_name(bus, "org.freedesktop.login1", 0)) < 0)
		return fail("org.freedesktop.login1", r);
	fprintf(stderr, "login1: serving; session %s is active\n", active_session()->id.c_str());
	// The file stays empty; its existence alone tells the waiting test that the name is owned.
	if (FILE *f = ready.empty() ? nullptr : fopen(ready.c_str(), "w"))
		fclose(f);
	for (;;) {
		// A positive result means something was handled and more may be queued, so the loop goes
		// round again without sleeping.
		r = sd_bus_process(bus, nullptr);
		if (r < 0)
			return fail("bus", r);
		// Sleeps without a time limit only when nothing is pending. A signal that interrupts the
		// wait just repeats the loop; other failures end the process with status 1.
		if (r == 0 && (r = sd_bus_wait(bus, UINT64_MAX)) < 0 && r != -EINTR)
			return fail("bus", r);
	}
}
