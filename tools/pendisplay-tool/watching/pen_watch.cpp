// Watching pen points: the tool's listener, stop conditions, following the device and monitor, the summary.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/stat.h>

#include "watching/pen_watch.h"

#include "watching/raw_recorder.h"
#include "cli/attach.h"
#include "pen/library_attach.h"
#include "pen/monitor_choice.h"
#include "cli/output.h"
#include "cli/stop_signals.h"
#include "pen/hidraw_arrivals.h"
#include "outputs/x_screen.h"
#include "pendisplay_diag.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

// The first record a host registers stays registered for good, so the
// tool's record lives as long as the process and goes quiet on exit.
std::atomic<bool> accepting{false};
std::mutex points_lock;
std::vector<TimedPoint> received;

void on_pen_point(tagPEN_POINT *point, const char *)
{
	if (!accepting)
		return;
	std::lock_guard<std::mutex> hold(points_lock);
	received.push_back({since_start(), *point});
}

tagLISTENER_GROUP listener = {on_pen_point, nullptr, "pendisplay-tool"};
bool listening = false;

void start_listening()
{
	started = Clock::now();
	accepting = true;
	listening = true;
}

constexpr int retry_ms = 200; // between attach attempts while the pen is away

void print_point(bool json, const TimedPoint &p)
{
	if (json)
		fprintf(tool_out(), "{\"time\": %.3f, \"x\": %d, \"y\": %d, \"pressure\": %d}\n", p.ms, p.point.x,
			p.point.y, p.point.pressure);
	else
		fprintf(tool_out(), "%10.3f %6d %6d %6d\n", p.ms, p.point.x, p.point.y, p.point.pressure);
}

// Like evtest and libinput's tools: which device, and how to stop, on
// standard error; the column names as a comment line, in text only, so
// that stdout stays lines a program can read.
void announce(const WatchPlan &plan, const std::string &node)
{
	recording::RecordedDevice d = describe_node(node);
	fprintf(stderr, "pendisplay-tool: watching the pen display %04x:%04x", d.vendor, d.product);
	if (!d.name.empty())
		fprintf(stderr, " \"%s\"", d.name.c_str());
	fprintf(stderr, " at %s; press Ctrl-C to stop\n", node.c_str());
	if (plan.print && !plan.json)
		fprintf(tool_out(), "#       ms      x      y pressure\n");
}

// A reader that went away (watch | head -1) is the end of the watch, not
// an error: what would still be printed goes nowhere. A pipe whose reader
// left polls as an error; it is asked before a write meets EPIPE, so any
// other write error stays the tool's to report.
bool reader_left()
{
	FILE *out = tool_out();
	pollfd p = {fileno(out), 0, 0};
	struct stat st;
	if (fstat(p.fd, &st) != 0 || !S_ISFIFO(st.st_mode) || poll(&p, 1, 0) != 1 || !(p.revents & POLLERR))
		return false;
	clearerr(out);
	return freopen("/dev/null", "w", out) != nullptr;
}

// Whether standard output can take no more: its reader left, or a write failed.
bool output_ended(WatchResult &result)
{
	if (reader_left())
		result.reader_left = true;
	else if (!flush_tool_out())
		result.output_failed = true;
	return result.reader_left || result.output_failed;
}

void say_monitor()
{
	Rect g = library_geometry();
	fprintf(stderr, "pendisplay-tool: the monitor layout changed; the pen now maps onto %dx%d at +%d+%d\n", g.width,
		g.height, g.x, g.y);
	warn_if_no_monitor();
}

// Where the watch stands with the pen: attached to node, or waiting.
struct PenState {
	bool attached = true;
	std::string node;
	double next_try = 0; // while waiting: when to try attaching again
};

// The points that came since the last call, no more than the --count.
std::vector<TimedPoint> take_fresh(size_t &shown, long count)
{
	std::vector<TimedPoint> fresh;
	std::lock_guard<std::mutex> hold(points_lock);
	fresh.assign(received.begin() + long(shown), received.end());
	shown = received.size();
	if (count > 0 && long(shown) > count)
		fresh.resize(fresh.size() - size_t(long(shown) - count));
	return fresh;
}

// What the followers saw while the watch waited.
struct FollowEvents {
	bool node_removed = false;   // the attached node went away (or hung up)
	bool node_added = false;     // some hidraw node appeared
	bool layout_changed = false; // RandR says the screen changed
};

// Waits up to timeout_ms on the signals, the hidraw nodes, the X screen and
// the attached node (empty when detached), and says what happened.
FollowEvents wait_for_news(int timeout_ms, HidrawArrivals &arrivals, XScreen &screen, const std::string &node)
{
	enum { SIGNALS,
	       ARRIVALS,
	       SCREEN,
	       NODE,
	       COUNT };
	pollfd p[COUNT] = {
		{stop_signal_fd(), POLLIN, 0},
		{arrivals.fd(), POLLIN, 0},
		{screen.fd(), POLLIN, 0},
		// Asking for nothing still reports the hang-up of an unplugged pen.
		{node.empty() ? -1 : attached_fd(), 0, 0},
	};
	poll(p, COUNT, screen.queued() ? 0 : timeout_ms);
	FollowEvents e;
	if (p[ARRIVALS].revents & POLLIN) {
		HidrawNews news = arrivals.read();
		e.node_added = news.added;
		for (const std::string &gone : news.removed)
			e.node_removed |= !node.empty() && gone == node;
	}
	if (p[SCREEN].revents || screen.queued())
		e.layout_changed = screen.changed();
	if (p[NODE].revents & (POLLHUP | POLLERR | POLLNVAL))
		e.node_removed = true;
	return e;
}

// Acts on what the followers saw: the pen gone, back, or a new layout.
void follow(const FollowEvents &e, double now, PenState &pen, RawRecorder *recorder, WatchResult &result)
{
	bool gone = pen.attached && e.node_removed;
	if (pen.attached && !gone && e.layout_changed) {
		// Attaching again is what makes the library read the new layout.
		if (attach_library() == 1)
			say_monitor();
		else
			gone = true;
	}
	if (gone) {
		pen.attached = false;
		pen.next_try = now + retry_ms;
		result.interruptions++;
		fprintf(stderr, "pendisplay-tool: the pen display at %s is gone; waiting for it to return\n",
			pen.node.c_str());
		if (recorder)
			recorder->stop();
	}
	if (pen.attached || (!e.node_added && now < pen.next_try))
		return;
	pen.next_try = now + retry_ms;
	if (attach_library() != 1)
		return;
	pen.attached = true;
	pen.node = attached_node();
	fprintf(stderr, "pendisplay-tool: the pen display is back at %s\n", pen.node.c_str());
	if (recorder)
		recorder->start(pen.node, since_start);
}

} // namespace

WatchPlan plan_from(const Options &o)
{
	WatchPlan plan;
	plan.json = o.has("json");
	plan.seconds = o.number("seconds");
	plan.count = long(o.number("count"));
	return plan;
}

void listen_before_attach()
{
	if (listening)
		return;
	start_listening();
	appendListerner(&listener);
}

WatchResult watch_points(const WatchPlan &plan)
{
	WatchResult result;
	// The pen reports from the moment the attach opened its node: the
	// listener and the recorder come first, the followers after.
	if (!listening) {
		start_listening();
		RegisterEvents(&listener);
	}
	PenState pen;
	pen.node = attached_node();
	std::unique_ptr<RawRecorder> recorder;
	if (plan.recording >= 0) {
		recorder = std::make_unique<RawRecorder>(plan.recording, plan.format);
		recorder->limit(plan.count);
		if (!recorder->start(pen.node, since_start) && !recorder->error())
			fprintf(stderr, "pendisplay-tool: cannot open %s to record it: %s\n", pen.node.c_str(),
				strerror(errno));
	}
	if (plan.announce)
		announce(plan, pen.node);
	stop_signal_fd();
	warn_if_no_monitor();
	HidrawArrivals arrivals;
	XScreen screen;
	screen.open("pendisplay-tool");

	size_t shown = 0;
	double last_down = -1;
	for (;;) {
		FollowEvents e = wait_for_news(10, arrivals, screen, pen.attached ? pen.node : "");
		for (const TimedPoint &p : take_fresh(shown, plan.count)) {
			if (plan.print)
				print_point(plan.json, p);
			if (plan.log)
				save_time_debug(p.point.x, p.point.y, p.point.pressure);
			if (p.point.pressure > 0)
				last_down = p.ms;
			// JSON lines go out one by one, for a reader that follows them.
			if (plan.print && plan.json && output_ended(result))
				break;
		}
		if (output_ended(result))
			break;
		if (recorder && recorder->error()) {
			result.record_failed = true;
			break;
		}
		double now = since_start();
		follow(e, now, pen, recorder.get(), result);
		if (stop_requested() || (plan.seconds > 0 && now >= plan.seconds * 1000) ||
		    (plan.count > 0 && long(shown) >= plan.count) ||
		    (plan.idle_ms > 0 && last_down >= 0 && now - last_down >= plan.idle_ms))
			break;
	}
	accepting = false;

	{
		std::lock_guard<std::mutex> hold(points_lock);
		result.points = received;
	}
	if (plan.count > 0 && long(result.points.size()) > plan.count)
		result.points.resize(size_t(plan.count));
	if (recorder) {
		if (!recorder->close_file())
			result.record_failed = true;
		result.raw_reports = recorder->reports();
		if (result.record_failed)
			fprintf(stderr, "pendisplay-tool: cannot write the recording %s: %s\n", plan.record.c_str(),
				strerror(recorder->error()));
	}
	result.monitor_missing = !library_has_monitor();
	return result;
}

int watch_exit_code(const WatchResult &r)
{
	return r.output_failed || r.record_failed ? exit_failed : exit_done;
}

void print_summary(bool json, const WatchResult &r)
{
	FILE *out = tool_out();
	const std::vector<TimedPoint> &points = r.points;
	double gap = 0;
	PEN_POINT lo = {0, 0, 0}, hi = {0, 0, 0};
	if (!points.empty())
		lo = hi = points[0].point;
	for (size_t i = 0; i < points.size(); i++) {
		const PEN_POINT &p = points[i].point;
		if (i)
			gap = std::max(gap, points[i].ms - points[i - 1].ms);
		lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
		hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
	}
	double span = points.empty() ? 0 : (points.back().ms - points.front().ms) / 1000;
	double rate = span > 0 ? double(points.size() - 1) / span : 0;
	if (json) {
		fprintf(out,
			"{\"summary\": {\"reports\": %zu, \"per_second\": %.1f, \"largest_gap_ms\": %.1f, "
			"\"box\": [%d, %d, %d, %d], \"interruptions\": %d}}\n",
			points.size(), rate, gap, lo.x, lo.y, hi.x, hi.y, r.interruptions);
		return;
	}
	if (points.empty()) {
		fprintf(out, "summary: no pen reports received");
	} else {
		fprintf(out, "summary: %zu report%s", points.size(), points.size() == 1 ? "" : "s");
		if (span > 0)
			fprintf(out, ", %.1f per second", rate);
		fprintf(out, ", largest gap %.1f ms, bounding box (%d,%d)-(%d,%d)", gap, lo.x, lo.y, hi.x, hi.y);
	}
	if (r.interruptions)
		fprintf(out, ", %d interruption%s", r.interruptions, r.interruptions == 1 ? "" : "s");
	fprintf(out, "\n");
}
