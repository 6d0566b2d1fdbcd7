// The desktop session from the environment: X11 or Wayland, which desktop, and the compositor's interface for it.
#include <cstdlib>
#include <cstring>

#include "compositors/compositor.h"

namespace {

bool set(const char *value) { return value && *value; }

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME"); any
// entry may name the desktop, in any case.
bool lists(const char *desktops, const char *name)
{
	if (!set(desktops))
		return false;
	size_t length = strlen(name);
	for (const char *p = desktops;;) {
		const char *end = strchr(p, ':');
		size_t n = end ? size_t(end - p) : strlen(p);
		if (n == length && strncasecmp(p, name, n) == 0)
			return true;
		if (!end)
			return false;
		p = end + 1;
	}
}

Desktop desktop_of(const SessionEnvironment &env)
{
	if (lists(env.current_desktop, "sway"))
		return Desktop::sway;
	if (lists(env.current_desktop, "GNOME"))
		return Desktop::gnome;
	if (lists(env.current_desktop, "KDE"))
		return Desktop::kde;
	// sway itself sets no XDG_CURRENT_DESKTOP, but always its socket.
	if (set(env.swaysock))
		return Desktop::sway;
	return Desktop::unknown;
}

// XDG_SESSION_TYPE says it where the login manager set it; a session
// started from a console says "tty" there, and its compositor's socket
// tells it instead. A Wayland compositor nested in an X11 session does
// not make the session Wayland: X still maps the tablet.
SessionType type_of(const SessionEnvironment &env)
{
	if (set(env.session_type) && strcmp(env.session_type, "wayland") == 0)
		return SessionType::wayland;
	if (set(env.session_type) && strcmp(env.session_type, "x11") == 0)
		return SessionType::x11;
	if (set(env.wayland_display) || set(env.swaysock))
		return SessionType::wayland;
	if (set(env.display))
		return SessionType::x11;
	return SessionType::none;
}

} // namespace

const char *session_type_name(SessionType t)
{
	switch (t) {
	case SessionType::wayland:
		return "wayland";
	case SessionType::x11:
		return "x11";
	default:
		return "none";
	}
}

const char *desktop_name(Desktop d)
{
	switch (d) {
	case Desktop::sway:
		return "sway";
	case Desktop::gnome:
		return "GNOME";
	case Desktop::kde:
		return "KDE Plasma";
	default:
		return "";
	}
}

Session session_of(const SessionEnvironment &env)
{
	Session s;
	s.type = type_of(env);
	s.desktop = desktop_of(env);
	std::string desktop = desktop_name(s.desktop);
	switch (s.type) {
	case SessionType::wayland:
		if (!desktop.empty())
			s.words = "Wayland session (" + desktop + ")";
		else if (set(env.current_desktop))
			s.words = std::string("Wayland session (an unknown compositor: XDG_CURRENT_DESKTOP=") +
				  env.current_desktop + ")";
		else
			s.words = "Wayland session (an unknown compositor: XDG_CURRENT_DESKTOP is not set)";
		break;
	case SessionType::x11:
		s.words = desktop.empty() ? "X11 session" : "X11 session (" + desktop + ")";
		break;
	default:
		s.words = "no desktop session (neither WAYLAND_DISPLAY nor DISPLAY is set)";
		break;
	}
	return s;
}

Session detect_session()
{
	SessionEnvironment env;
	env.wayland_display = getenv("WAYLAND_DISPLAY");
	env.session_type = getenv("XDG_SESSION_TYPE");
	env.current_desktop = getenv("XDG_CURRENT_DESKTOP");
	env.swaysock = getenv("SWAYSOCK");
	env.display = getenv("DISPLAY");
	return session_of(env);
}

std::unique_ptr<Compositor> compositor_for(const Session &session)
{
	if (session.type != SessionType::wayland)
		return nullptr;
	switch (session.desktop) {
	case Desktop::sway:
		return make_sway_compositor();
	case Desktop::gnome:
		return make_mutter_compositor();
	case Desktop::kde:
		return make_kwin_compositor();
	default:
		return nullptr;
	}
}
