// Where the bridge's tablet maps, now: the pen's monitor, the map of its points and the area the axes span, from X or the compositor.
#ifndef PENDISPLAY_TOOL_BRIDGE_TABLET_AREA_H
#define PENDISPLAY_TOOL_BRIDGE_TABLET_AREA_H

#include <memory>
#include <string>

#include "bridge/frames.h"
#include "compositors/compositor.h"
#include "compositors/panel_keys.h"
#include "compositors/wayland_mapping.h"
#include "outputs/output_map.h"
#include "outputs/x_screen.h"

// Under X the tablet spans the whole desktop and the pen's points are
// mapped onto the output of RandR's choice; under a Wayland compositor the
// bridge knows, the tablet spans the compositor's output for the pen and
// the points go onto that output's own pixels. Each choice is said on
// standard error when it changes.
class TabletArea {
public:
	// screen: the desktop's size where no X display is reachable (--screen).
	TabletArea(const XScreen &x, int screen_width, int screen_height)
		: x_(x), screen_width_(screen_width), screen_height_(screen_height) {}
	// Under Wayland, the compositor the bridge knows; false (said) when
	// --output names none of its outputs.
	bool start_session(const std::string &output);
	// The compositor the bridge asks, if any.
	Compositor *compositor() const { return compositor_.get(); }

	// The pen's monitor and map for the library's rectangle: the output
	// requested (by --output, or from_profile by the profile), else the
	// library's own.
	void measure(const Rect &library, const std::string &requested, bool from_profile);
	const Monitor &monitor() const { return monitor_; }
	const OutputMap &map() const { return map_; }
	// The tablet spans the compositor's output alone.
	bool on_compositor() const { return on_compositor_; }
	const CompositorOutput &compositor_output() const { return compositor_output_; }
	// What the tablet's axes span: the compositor's output (in its pixels,
	// or in finer steps where the library's pixels are not its own), or
	// the desktop.
	void span(int &width, int &height) const;
	// Of them, a pixel of the output (1 but where the library's pixels are
	// not the output's).
	int steps() const { return on_compositor_ ? span_.steps : 1; }
	// The span for the log: "output HEADLESS-2 1024x768", "desktop
	// 2944x1080", or where finer, the output's logical size and the steps.
	std::string span_words(int width, int height) const;
	// Asks the compositor to map the tablet onto its output; says what it
	// did. Where it cannot yet (KWin lists a new device only once udev and
	// libinput brought it there, later on a loaded machine), it is asked
	// again each second until it maps the tablet.
	void map_tablet(const TabletDevice &tablet, long now);
	// While the mapping is not made: when to ask again; -1 otherwise.
	long map_retry_at() const { return map_retry_at_; }
	void map_again(long now) { map_tablet(mapping_, now); }

	// What the desktop's own panel holds for the tablet, when it changed
	// since the last call: read with each mapping, and again whenever the
	// desktop saves its panel's settings; said in the log when it changes.
	bool panel_changed(PanelOwners &owners);

	// While the compositor cannot be asked: when to ask again; -1 otherwise.
	long retry_at() const { return compositor_retry_at_; }
	// Asks the compositor again; true once it answers.
	bool compositor_answers(long now);

private:
	bool measure_on_compositor(const Rect &library, const std::string &requested);
	void say_output(const OutputChoice &c, const std::string &requested, bool from_profile);
	void read_panel(const TabletDevice &tablet);

	const XScreen &x_;
	const int screen_width_, screen_height_;
	std::unique_ptr<Compositor> compositor_; // under Wayland, where the bridge knows the compositor
	bool on_compositor_ = false;
	CompositorOutput compositor_output_;
	OutputSpan span_;               // the tablet's pixels on compositor_output_
	std::string compositor_said_;   // the choice last told, or why the compositor cannot be asked
	long compositor_retry_at_ = -1; // while the compositor cannot be asked: next try
	TabletDevice mapping_;          // the tablet last asked for
	long map_retry_at_ = -1;        // while the compositor has not mapped it: next try
	std::string map_said_;          // the last refusal told
	Monitor monitor_;
	OutputMap map_;
	OutputChoice output_; // the output last told
	bool output_said_ = false;
	bool mapped_ = false;    // the compositor mapped mapping_: its panel's keys are the tablet's
	PanelOwners panel_;      // what the desktop's panel holds, as read last
	bool panel_new_ = false; // not yet handed to panel_changed()
	std::string panel_said_;
};

#endif
