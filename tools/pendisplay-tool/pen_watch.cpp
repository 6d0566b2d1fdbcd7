// Watching pen points: the tool's listener, stop conditions, an optional raw recording, the summary.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "pendisplay_diag.h"
#include "recording.h"
#include "tool.h"

namespace {

using Clock = std::chrono::steady_clock;

// The handler does nothing but set this flag, which the loop in watch_points looks at about every
// 10 ms.
volatile sig_atomic_t interrupted;
void on_interrupt(int) { interrupted = 1; }

// Zero for both the pen points and the raw reports, so that their times can be compared; it has to
// be set before either starts arriving.
Clock::time_point started;
double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

// The first record a host registers stays registered for good, so the
// tool's record lives as long as the process and goes quiet on exit.
std::atomic<bool> accepting{false};
// Guards received, which the listener fills while watch_points copies from it.
std::mutex points_lock;
std::vector<TimedPoint> received;

// Keeps its own copy of the point with its arrival time, and leaves printing and logging to the
// loop in watch_points, so the calling thread is held up only for the append.
void on_pen_point(tagPEN_POINT *point, const char *)
{
	if (!accepting)
		return;
	std::lock_guard<std::mutex> hold(points_lock);
	received.push_back({since_start(), *point});
}

tagLISTENER_GROUP listener = {on_pen_point, nullptr, "pendisplay-tool"};

// Reads the raw reports through an open of its own: hidraw gives every
// open file its own copy of each report.
class Recorder {
public:
	explicit Recorder(const std::string &node)
	{
		fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		// Started in the constructor's body, when every member is already initialised; reports_ is
		// declared after thread_, so starting it in the initialiser list would let run() touch a
		// vector not yet built.
		if (fd_ >= 0)
			thread_ = std::thread([this] { run(); });
	}
	bool ok() const { return fd_ >= 0; }
	std::vector<vdig::RecordedReport> stop()
	{
		// The order matters: joining first means run() can no longer be reading fd_ when it is
		// closed, nor adding to reports_, which has no lock, when it is copied.
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
		if (fd_ >= 0)
			close(fd_);
		return reports_;
	}

private:
	void run()
	{
		pollfd p = {fd_, POLLIN, 0};
		uint8_t report[64];
		while (!stop_) {
			// The 20 ms timeout bounds how long stop() waits for the thread when no report comes.
			if (poll(&p, 1, 20) <= 0)
				continue;
			ssize_t n = read(fd_, report, sizeof report);
			if (n > 0)
				reports_.push_back({since_start(), vdig::Bytes(report, report + n)});
			else if (p.revents & (POLLHUP | POLLERR))
				break;
		}
	}
	int fd_ = -1;
	std::atomic<bool> stop_{false};
	std::thread thread_;
	std::vector<vdig::RecordedReport> reports_;
};

} // namespace

WatchResult watch_points(const Options &o, bool print, bool log, bool pen_up_stop)
{
	WatchResult result;
	struct sigaction act = {};
	act.sa_handler = on_interrupt;
	sigaction(SIGINT, &act, nullptr);
	sigaction(SIGTERM, &act, nullptr);

	started = Clock::now();
	std::unique_ptr<Recorder> recorder;
	if (!o.record.empty()) {
		recorder = std::make_unique<Recorder>(attached_node());
		if (!recorder->ok())
			fprintf(stderr, "cannot open %s to record it\n", attached_node().c_str());
	}
	accepting = true;
	RegisterEvents(&listener);

	size_t shown = 0;
	double last_down = -1;
	for (;;) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		std::vector<TimedPoint> fresh;
		{
			// Held only for the copy, so that slow output never blocks the listener.
			std::lock_guard<std::mutex> hold(points_lock);
			fresh.assign(received.begin() + long(shown), received.end());
			shown = received.size();
		}
		// Cuts what came beyond the count. With a count of 100 and shown going from 95 to 103,
		// fresh holds 8 points and keeps 8 - 3 = 5. The loop ends once the count is reached, so
		// the excess is always smaller than fresh.
		if (o.count > 0 && long(shown) > o.count)
			fresh.resize(fresh.size() - size_t(long(shown) - o.count));
		for (const TimedPoint &p : fresh) {
			if (print)
				fprintf(tool_out(), "%10.3f %6d %6d %6d\n", p.ms, p.point.x, p.point.y, p.point.pressure);
			if (log)
				save_time_debug(p.point.x, p.point.y, p.point.pressure);
			// last_down stays -1 until the first pressed point, so the pen-up stop cannot end a
			// watch before the pen has touched.
			if (p.point.pressure > 0)
				last_down = p.ms;
		}
		fflush(tool_out());
		double now = since_start();
		if (interrupted || (o.seconds > 0 && now >= o.seconds * 1000) || (o.count > 0 && long(shown) >= o.count) ||
		    (pen_up_stop && last_down >= 0 && now - last_down >= o.idle_ms))
			break;
	}
	accepting = false;

	std::lock_guard<std::mutex> hold(points_lock);
	result.points = received;
	// Points may have arrived after the loop's last copy, so the count is applied once more.
	if (o.count > 0 && long(result.points.size()) > o.count)
		result.points.resize(size_t(o.count));
	if (recorder) {
		auto reports = recorder->stop();
		result.raw_reports = long(reports.size());
		std::ofstream(o.record) << vdig::format_recording(reports);
	}
	return result;
}

void print_summary(const std::vector<TimedPoint> &points)
{
	FILE *out = tool_out();
	if (points.empty()) {
		fprintf(out, "summary: no pen reports received\n");
		return;
	}
	double gap = 0;
	PEN_POINT lo = points[0].point, hi = points[0].point;
	for (size_t i = 0; i < points.size(); i++) {
		const PEN_POINT &p = points[i].point;
		if (i)
			gap = std::max(gap, points[i].ms - points[i - 1].ms);
		lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
		hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
	}
	double span = (points.back().ms - points.front().ms) / 1000;
	fprintf(out, "summary: %zu reports", points.size());
	// A single report spans no time and has no rate. Otherwise the rate counts intervals: 101
	// reports over 0.5 s make 100 / 0.5 = 200.0 per second.
	if (span > 0)
		fprintf(out, ", %.1f per second", double(points.size() - 1) / span);
	fprintf(out, ", largest gap %.1f ms, bounding box (%d,%d)-(%d,%d)\n", gap, lo.x, lo.y, hi.x, hi.y);
}
