// Where the bridge's tablet maps, now: RandR's output or the compositor's, and what the tablet's axes span.
#include "bridge/tablet_area.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "bridge/clock.h"
#include "compositors/wayland_mapping.h"

// Under Wayland the compositor, not X, maps the tablet: the bridge asks
// the compositor it knows to map it onto the pen's output; under another it
// says so and goes on as under X.
bool TabletArea::start_session(const std::string &output)
{
	Session session = detect_session();
	fprintf(stderr, "bridge: %s\n", session.words.c_str());
	if (session.type != SessionType::wayland)
		return true;
	compositor_ = watch_panel(compositor_for(session));
	if (!compositor_) {
		fprintf(stderr, "bridge: the compositor maps the tablet by its own rule; the tablet spans the whole "
				"desktop as under X\n");
		return true;
	}
	std::vector<CompositorOutput> outputs;
	std::string error;
	if (!compositor_->outputs(outputs, error)) {
		// It may start later (or be restarting): asked again every second.
		compositor_said_ = std::string("cannot ask ") + compositor_->name() + " for its outputs (" + error +
				   "); the tablet spans the whole desktop as under X";
		fprintf(stderr, "bridge: %s\n", compositor_said_.c_str());
		compositor_retry_at_ = now_ms() + 1000;
		return true;
	}
	std::string problem = output.empty() ? "" : compositor_output_problem(outputs, output, compositor_->name());
	if (!problem.empty())
		fprintf(stderr, "bridge: --output %s: %s\n", output.c_str(), problem.c_str());
	return problem.empty();
}

void TabletArea::measure(const Rect &library, const std::string &requested, bool from_profile)
{
	if (compositor_ && measure_on_compositor(library, requested))
		return;
	OutputChoice c = choose_output(library, x_.outputs(), requested);
	say_output(c, requested, from_profile);
	if (library.width <= 0 || library.height <= 0)
		fprintf(stderr, "bridge: the library found no monitor for the pen (is it a connected, non-primary "
				"output in xrandr?); points stay where the library puts them\n");
	monitor_ = {c.rect, c.mm_width, c.mm_height};
	map_ = c.map;
}

// The tablet's axes span the compositor's output, and the library's points
// go onto that output's own pixels; false (said once) when the compositor
// has no output for the pen, and the desktop's axes serve as under X.
bool TabletArea::measure_on_compositor(const Rect &library, const std::string &requested)
{
	std::vector<CompositorOutput> outputs;
	std::string error, said;
	CompositorChoice c;
	if (compositor_->outputs(outputs, error)) {
		// Xwayland, and so the library's monitor, may come a moment after
		// the compositor answers: until then the library is asked again.
		compositor_retry_at_ = library.empty() ? now_ms() + 1000 : -1;
		c = choose_compositor_output(library, outputs, requested, choose_output(library, x_.outputs(), "").name);
		said = describe(c, library, compositor_->name());
	} else {
		compositor_retry_at_ = now_ms() + 1000;
		said = std::string("cannot ask ") + compositor_->name() + " for its outputs (" + error + ")";
	}
	on_compositor_ = c.match != OutputMatch::none;
	if (!on_compositor_)
		said += "; the tablet spans the whole desktop as under X";
	if (said != compositor_said_)
		fprintf(stderr, "bridge: %s\n", said.c_str());
	compositor_said_ = said;
	if (!on_compositor_)
		return false;
	compositor_output_ = c.output;
	span_ = output_span(library, c, compositor_->rounds_to_output());
	// Xwayland's output at the library's rectangle knows the panel's size.
	OutputChoice x = choose_output(library, x_.outputs(), "");
	monitor_ = {span_.reach, x.mm_width, x.mm_height};
	map_ = span_.map;
	return true;
}

// Says the output the pen maps onto when it is another than before, and
// once when the output asked for goes away or comes back.
void TabletArea::say_output(const OutputChoice &c, const std::string &asked, bool from_profile)
{
	std::string by = from_profile ? "the profile's output" : "--output";
	bool same = output_said_ && c.name == output_.name && c.rect == output_.rect && c.rotation == output_.rotation;
	if (!asked.empty() && !c.requested && (!output_said_ || output_.requested))
		fprintf(stderr, "bridge: %s %s: %s; the pen maps onto the library's choice until it is back\n",
			by.c_str(), asked.c_str(), output_problem(x_.outputs(), asked).c_str());
	else if (output_said_ && !output_.requested && c.requested)
		fprintf(stderr, "bridge: %s %s is back\n", by.c_str(), asked.c_str());
	std::string words = describe(c);
	if (c.requested && from_profile)
		words = words.substr(0, words.rfind(", chosen by --output")) + ", chosen by the profile";
	if (!same)
		fprintf(stderr, "bridge: output %s\n", words.c_str());
	output_ = c;
	output_said_ = true;
}

void TabletArea::span(int &width, int &height) const
{
	if (on_compositor_) {
		width = span_.width;
		height = span_.height;
		return;
	}
	width = screen_width_, height = screen_height_;
	x_.size(width, height);
}

std::string TabletArea::span_words(int width, int height) const
{
	char text[160];
	if (!on_compositor_)
		snprintf(text, sizeof text, "desktop %dx%d", width, height);
	else if (span_.steps == 1)
		snprintf(text, sizeof text, "output %s %dx%d", compositor_output_.name.c_str(), width, height);
	else
		snprintf(text, sizeof text, "output %s %.10gx%.10g in steps of 1/%d pixel (%dx%d)",
			 compositor_output_.name.c_str(), std::round(compositor_output_.width() * 1000) / 1000,
			 std::round(compositor_output_.height() * 1000) / 1000, span_.steps, width, height);
	return text;
}

void TabletArea::map_tablet(const TabletDevice &tablet, long now)
{
	std::string said;
	mapping_ = tablet;
	if (compositor_->map_tablet(tablet, compositor_output_, said)) {
		map_retry_at_ = -1;
		map_said_.clear();
		fprintf(stderr, "bridge: %s\n", said.c_str());
		read_panel(tablet);
		return;
	}
	map_retry_at_ = now + 1000;
	if (said == map_said_)
		return;
	map_said_ = said;
	fprintf(stderr, "bridge: %s; asked again until it maps the tablet\n", said.c_str());
}

// The compositor that could not be asked is asked again.
bool TabletArea::compositor_answers(long now)
{
	std::vector<CompositorOutput> outputs;
	std::string error;
	if (!compositor_->outputs(outputs, error)) {
		compositor_retry_at_ = now + 1000;
		return false;
	}
	compositor_retry_at_ = -1;
	return true;
}

// The panel's keys of the tablet the compositor mapped; a change of what
// they hold is said, and handed on.
void TabletArea::read_panel(const TabletDevice &tablet)
{
	mapped_ = true;
	PanelOwners owners = panel_owners(compositor_->name(), tablet);
	if (PanelWatch *watch = dynamic_cast<PanelWatch *>(compositor_.get()))
		watch->follow();
	// Keys that cannot be read now (the compositor restarting) still hold
	// as read last, until they can be read again.
	bool kept = !owners.read && panel_.read;
	if (!owners.read && !owners.words.empty())
		owners.words += kept ? "; the panel's settings as read last hold" : "; the profile's stages apply";
	if (owners.words != panel_said_ && !owners.words.empty())
		fprintf(stderr, "bridge: %s\n", owners.words.c_str());
	panel_said_ = owners.words;
	if (owners == panel_ || kept)
		return;
	panel_ = owners;
	panel_new_ = true;
}

bool TabletArea::panel_changed(PanelOwners &owners)
{
	PanelWatch *watch = dynamic_cast<PanelWatch *>(compositor_.get());
	if (watch && watch->saved() && mapped_)
		read_panel(mapping_);
	if (!panel_new_)
		return false;
	panel_new_ = false;
	owners = panel_;
	return true;
}
