// The session from the environment: X11 or Wayland, which desktop, the words the log and doctor say.
#include <gtest/gtest.h>

#include "compositors/compositor.h"

// The rows show which variable decides. A session type of "x11" wins even where a Wayland display
// is set, as with the nested compositor; "tty" or no type leaves the choice to the displays, so
// "wayland-1" with "tty" is Wayland and "tty" with no display is no session. Empty strings count
// the same as null.
TEST(Session, FromTheEnvironment)
{
	struct Row {
		const char *what;
		// Filled by position: the Wayland display, the session type, the list of current desktops,
		// sway's socket, then the X display. A change in the order of the struct's fields would
		// shift every row.
		SessionEnvironment env;
		SessionType type;
		Desktop desktop;
		// X11 with a desktop that is not recognised says only "X11 session", even for XFCE, while
		// Wayland quotes the variable as it was set.
		const char *words;
	} rows[] = {
		{"Xorg alone", {nullptr, nullptr, nullptr, nullptr, ":0"}, SessionType::x11, Desktop::unknown, "X11 session"},
		{"GNOME on Xorg", {nullptr, "x11", "GNOME", nullptr, ":0"}, SessionType::x11, Desktop::gnome, "X11 session (GNOME)"},
		{"GNOME on Wayland, Xwayland's DISPLAY too",
		 {"wayland-0", "wayland", "GNOME", nullptr, ":0"},
		 SessionType::wayland,
		 Desktop::gnome,
		 "Wayland session (GNOME)"},
		{"Ubuntu's list of desktops", {"wayland-0", "wayland", "ubuntu:GNOME", nullptr, ":0"}, SessionType::wayland, Desktop::gnome, "Wayland session (GNOME)"},
		{"Plasma", {"wayland-0", "wayland", "KDE", nullptr, ":1"}, SessionType::wayland, Desktop::kde, "Wayland session (KDE Plasma)"},
		{"the desktop's name first in the list", {"wayland-0", "wayland", "GNOME:ubuntu", nullptr, ":0"}, SessionType::wayland, Desktop::gnome, "Wayland session (GNOME)"},
		{"GNOME in another case", {"wayland-0", "wayland", "Gnome", nullptr, ":0"}, SessionType::wayland, Desktop::gnome, "Wayland session (GNOME)"},
		{"Plasma in lower case", {"wayland-0", "wayland", "kde", nullptr, ":1"}, SessionType::wayland, Desktop::kde, "Wayland session (KDE Plasma)"},
		{"sway from a console: tty, no desktop named",
		 {"wayland-1", "tty", nullptr, "/run/user/1000/sway-ipc.1000.5.sock", ":0"},
		 SessionType::wayland,
		 Desktop::sway,
		 "Wayland session (sway)"},
		{"sway named in lower case", {"wayland-1", "wayland", "sway", nullptr, nullptr}, SessionType::wayland, Desktop::sway, "Wayland session (sway)"},
		{"a desktop's name is a whole entry", {"wayland-1", "wayland", "GNOME-Flashback:swayish", nullptr, nullptr}, SessionType::wayland, Desktop::unknown, "Wayland session (an unknown compositor: XDG_CURRENT_DESKTOP=GNOME-Flashback:swayish)"},
		{"an unknown compositor", {"wayland-1", "wayland", "Hyprland", nullptr, nullptr}, SessionType::wayland, Desktop::unknown, "Wayland session (an unknown compositor: XDG_CURRENT_DESKTOP=Hyprland)"},
		{"an unknown compositor that names none", {"wayland-1", nullptr, nullptr, nullptr, nullptr}, SessionType::wayland, Desktop::unknown, "Wayland session (an unknown compositor: XDG_CURRENT_DESKTOP is not set)"},
		{"a compositor nested in X11 leaves the session X11", {"wayland-1", "x11", "XFCE", nullptr, ":0"}, SessionType::x11, Desktop::unknown, "X11 session"},
		{"empty values are unset", {"", "", "", "", ""}, SessionType::none, Desktop::unknown, "no desktop session (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
		{"a console", {nullptr, "tty", nullptr, nullptr, nullptr}, SessionType::none, Desktop::unknown, "no desktop session (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
	};
	for (const Row &r : rows) {
		// The environment comes in as a value, so the rows need no setenv() and cannot disturb
		// each other.
		Session s = session_of(r.env);
		EXPECT_EQ(s.type, r.type) << r.what;
		EXPECT_EQ(s.desktop, r.desktop) << r.what;
		EXPECT_EQ(s.words, r.words) << r.what;
	}
}

TEST(Session, OnlyWaylandHasACompositorToAsk)
{
	// Under X11, X maps the tablet, whatever the desktop.
	for (Desktop d : {Desktop::sway, Desktop::gnome, Desktop::kde, Desktop::unknown})
		EXPECT_EQ(compositor_for({SessionType::x11, d, ""}), nullptr);
	// A null result is an ordinary answer under Wayland too, so callers have to check for it.
	EXPECT_EQ(compositor_for({SessionType::wayland, Desktop::unknown, ""}), nullptr);
	auto sway = compositor_for({SessionType::wayland, Desktop::sway, ""});
	// Fatal, because the next line dereferences the pointer.
	ASSERT_NE(sway, nullptr);
	EXPECT_STREQ(sway->name(), "sway");
}
