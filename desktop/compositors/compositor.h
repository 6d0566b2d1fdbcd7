// The desktop session the bridge runs in, and what it asks of a Wayland compositor: its outputs, the tablet mapped.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_COMPOSITOR_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_COMPOSITOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outputs/rect.h"

enum class SessionType { none,
			 x11,
			 wayland };
enum class Desktop { unknown,
		     sway,
		     gnome,
		     kde };

// What the environment (and, where it must, the session bus) says the
// session is; `words` is the line the bridge's log and doctor print.
struct Session {
	SessionType type = SessionType::none;
	Desktop desktop = Desktop::unknown;
	std::string words;
};
Session detect_session();

// The variables detect_session() reads, as the process has them (null when
// unset); a table of environments tests the rule itself.
struct SessionEnvironment {
	const char *wayland_display = nullptr; // WAYLAND_DISPLAY
	const char *session_type = nullptr;    // XDG_SESSION_TYPE
	const char *current_desktop = nullptr; // XDG_CURRENT_DESKTOP
	const char *swaysock = nullptr;        // SWAYSOCK
	const char *display = nullptr;         // DISPLAY
};
Session session_of(const SessionEnvironment &env);
// "x11", "wayland", "none".
const char *session_type_name(SessionType t);
// "sway", "GNOME", "KDE Plasma"; "" for an unknown desktop.
const char *desktop_name(Desktop d);

// An output as the compositor lays it out, in logical pixels (after the
// output's scale).
struct CompositorOutput {
	std::string name; // the compositor's own name: the connector (DP-1, Virtual-1, HEADLESS-2)
	Rect rect;        // as the compositor tells it, its size rounded to whole pixels
	double scale = 1; // the real one, fractional where it is
	// The exact logical size, the mode over the scale (682.667 for 1024
	// pixels at 1.5); 0 where the compositor tells no mode: rect's own.
	double exact_width = 0, exact_height = 0;
	double width() const { return exact_width > 0 ? exact_width : rect.width; }
	double height() const { return exact_height > 0 ? exact_height : rect.height; }
	std::string vendor, product, serial; // the monitor's EDID, where the compositor tells it
};

// The bridge's tablet as the compositor sees it.
struct TabletDevice {
	std::string name; // the uinput device's name
	uint16_t vendor = 0, product = 0;
	std::string devnode; // /dev/input/eventN
};

class Compositor {
public:
	virtual ~Compositor() = default;
	virtual const char *name() const = 0;
	// Every output showing a picture; false (and why) when the compositor
	// cannot be asked.
	virtual bool outputs(std::vector<CompositorOutput> &out, std::string &error) = 0;
	// Maps the whole tablet onto the output and confirms it where the
	// compositor can say where it mapped the device; `said` is one line for
	// the log, what was done or why it failed.
	virtual bool map_tablet(const TabletDevice &tablet, const CompositorOutput &output, std::string &said) = 0;
	// True when the compositor gives a tablet's point to the output under
	// its position rounded (KWin): a point in the far half of an output's
	// last pixel goes to the next output, or to none.
	virtual bool rounds_to_output() const { return false; }
	// Readable when the compositor's outputs or devices change; -1 when it
	// sends no notice.
	virtual int fd() const { return -1; }
	// Reads what made fd() readable; true when outputs or devices changed.
	virtual bool changed() { return false; }
};

// The compositor's interface for the session; null under X11 or an unknown
// compositor.
std::unique_ptr<Compositor> compositor_for(const Session &session);
std::unique_ptr<Compositor> make_sway_compositor();
std::unique_ptr<Compositor> make_kwin_compositor();
std::unique_ptr<Compositor> make_mutter_compositor();

#endif
