// pendisplay-tool calibrate: the targets on the pen's output, the fit of the taps, the correction saved in the profile.
#include "commands/calibrate.h"

#include <QApplication>

#include "outputs/output_map.h"
#include "outputs/point_map.h"
#include "calibration/window.h"
#include "cli/attach.h"
#include "pen/monitor_choice.h"
#include "pen/point_queue.h"
#include "cli/output.h"
#include "outputs/x_screen.h"
#include "pendisplay_diag.h"
#include "profile/profile.h"
#include "profile/profile_file.h"

namespace {

// The pen's points, from the library's reader thread to the window's; made
// before the attach, so that the taps that come while the window is being
// made wait there. It lives as long as the process, as the listener does.
PointQueue *points = nullptr;
// Set before the window takes its first point; on the window's thread.
OutputMap output_map;
profile::Rotation rotation = profile::Rotation::normal;

// A library point's position within the output, where the bridge puts it
// with no correction: turned with the output and by the profile, as the
// user sees the targets.
calibration::Position on_output(const PEN_POINT &point)
{
	calibration::Position at;
	position_shown(output_map, rotation, point.x, point.y, at.x, at.y);
	return at;
}

void on_pen_point(tagPEN_POINT *point, const char *)
{
	points->push(*point);
}

// The first record a host pushes stays for good: it lives as long as the process.
tagLISTENER_GROUP listener = {on_pen_point, nullptr, "pendisplay-tool calibrate"};

// The correction into the profile, on the calibration key's line: every
// other line as it was.
bool save_correction(const std::string &path, const profile::Affine &correction, std::string &error)
{
	std::vector<profile::Problem> problems;
	profile::Profile p = profile::load(path, problems);
	p.calibration = correction;
	if (!profile::save(path, p, error))
		return false;
	fprintf(tool_out(), "calibration saved in %s\n", path.c_str());
	return true;
}

int run(const Options &o)
{
	std::string requested = o.text("output");
	// Listening before the attach: a tap that comes while the window is
	// being made still counts.
	points = new PointQueue;
	appendListerner(&listener);
	if (!attach_or_wait(false))
		return exit_no_device;
	if (!library_has_monitor()) {
		fprintf(stderr, "calibrate: no monitor geometry: %s\n", missing_monitor_reason(choose_monitor()).c_str());
		return exit_no_monitor;
	}
	XScreen x;
	if (!x.open("calibrate")) {
		fprintf(stderr, "calibrate: cannot open the X display%s%s: the window needs one\n",
			getenv("DISPLAY") ? " " : "", getenv("DISPLAY") ? getenv("DISPLAY") : "");
		return exit_failed;
	}
	std::string problem = requested.empty() ? "" : output_problem(x.outputs(), requested);
	if (!problem.empty()) {
		fprintf(stderr, "calibrate: --output %s: %s\n", requested.c_str(), problem.c_str());
		return exit_usage;
	}
	Rect library = library_geometry();
	OutputChoice c = choose_output(library, x.outputs(), requested);
	PenIds ids;
	if (!read_attached_pen(ids)) {
		fprintf(stderr, "calibrate: cannot read the pen's ids from %s\n", attached_node().c_str());
		return exit_failed;
	}
	// The file the bridge reads for this monitor, the connector's taken over.
	std::unique_ptr<Compositor> compositor = compositor_for(detect_session());
	profile::PenProfile found = profile::pen_profile(ids.vendor, ids.product, library, x, compositor.get(), requested,
							 [] { return choose_monitor().chosen_output; });
	profile::take_over(found, "calibrate");
	std::string path = found.path;
	fprintf(stderr, "calibrate: the profile of %s: %s\n", profile::monitor_words(found).c_str(), path.c_str());
	// A file that cannot be read cannot take the correction either: said
	// before the user taps five targets. Lines that are not taken stay as
	// they are through the save.
	std::vector<profile::Problem> problems;
	profile::Profile in_force = profile::load(path, problems);
	for (const profile::Problem &problem : problems)
		if (problem.line > 0)
			fprintf(stderr, "calibrate: %s: line %d: %s\n", path.c_str(), problem.line, problem.text.c_str());
		else
			fprintf(stderr, "calibrate: %s\n", problem.text.c_str());
	if (profile::unreadable(problems)) {
		fprintf(stderr, "calibrate: the correction could not be saved there; 'pendisplay-tool config reset' replaces "
				"the file by the defaults and keeps it beside\n");
		return exit_failed;
	}
	// The bridge maps the pen onto the profile's output when it names one
	// (--output wins): the targets go there, the file stays this one.
	if (requested.empty() && !in_force.output.empty() && output_problem(x.outputs(), in_force.output).empty())
		c = choose_output(library, x.outputs(), in_force.output);
	fprintf(tool_out(), "calibrating %s; the profile is %s\n", describe(c).c_str(), path.c_str());
	flush_tool_out();

	int argc = 1;
	char name[] = "pendisplay-tool";
	char *argv[] = {name, nullptr};
	QApplication app(argc, argv);
	calibration::Window w(
		QRect(c.rect.x, c.rect.y, c.rect.width, c.rect.height),
		[&path](const profile::Affine &shown, std::string &error) {
			// The bridge corrects before the profile's rotation.
			return save_correction(path, calibration_before_turn(shown, rotation), error);
		},
		tool_out());
	output_map = c.map;
	rotation = in_force.rotation;
	points->deliver(&w, [&w](const PEN_POINT &p) { w.take(on_output(p), p.pressure); });
	w.show();
	app.exec();
	return w.outcome() == calibration::Outcome::saved ? exit_done : exit_cancelled;
}

} // namespace

const CommandSpec calibrate_command = {"calibrate", run, "calibrate [--output NAME]", "  Show targets on the pen's output one after another (four near the\n"
										      "  corners, then one to check); touch each with the pen. The correction\n"
										      "  that fits the taps is saved in the pen's profile; Backspace takes the last\n"
										      "  tap back, Esc leaves the profile as it was.",
				       {{"output", ValueKind::text, "NAME", "the output to calibrate (default: the pen's)"}}};
