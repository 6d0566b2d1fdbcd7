// Runs pendisplay-tool bridge as a child and reads its uinput device back through libevdev.
#include "bridge_support.h"
#include "restartable.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <libevdev/libevdev.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "output_capture.h"
#include "test_pen.h"

namespace bridge_test {

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t)
{
	return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A sanitized build of the tool may stand in for the plain one.
std::string tool_path()
{
	// An empty variable counts as unset.
	const char *tool = getenv("PENDISPLAY_TEST_TOOL");
	return tool && *tool ? tool : PENDISPLAY_TOOL;
}

// The bridge prints nothing of use; its standard error is the log.
SpawnOptions log_only()
{
	SpawnOptions options;
	options.stdout_path = "/dev/null";
	return options;
}

std::vector<std::string> bridge_args(const std::vector<std::string> &args)
{
	std::vector<std::string> all = {"bridge"};
	all.insert(all.end(), args.begin(), args.end());
	return all;
}

} // namespace

std::ostream &operator<<(std::ostream &os, const Event &e)
{
	const char *name = libevdev_event_code_get_name(e.type, e.code);
	return os << (name ? name : "?") << " " << e.value;
}

std::string show(const std::vector<Frame> &frames)
{
	std::ostringstream os;
	for (const Frame &f : frames) {
		os << "[";
		for (size_t i = 0; i < f.size(); i++)
			os << (i ? ", " : "") << f[i];
		os << "]\n";
	}
	return os.str();
}

BridgeProcess::BridgeProcess(const std::vector<std::string> &args)
	: child_(tool_path(), bridge_args(args), log_only())
{
}

// Rescans sysfs every 10 ms, at least once even with a zero timeout, and returns an empty string
// when time runs out. Of several devices with this name, the last one listed wins.
std::string wait_for_device(const std::string &name, int timeout_ms)
{
	auto start = Clock::now();
	do {
		if (DIR *d = opendir("/sys/class/input")) {
			std::string found;
			while (dirent *e = readdir(d)) {
				if (strncmp(e->d_name, "event", 5))
					continue;
				std::ifstream in(std::string("/sys/class/input/") + e->d_name + "/device/name");
				std::string line;
				std::getline(in, line);
				if (line == name)
					found = std::string("/dev/input/") + e->d_name;
			}
			closedir(d);
			// The sysfs entry can appear before its /dev/input node is there and readable, so a
			// match alone does not end the wait.
			if (!found.empty() && access(found.c_str(), R_OK) == 0)
				return found;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	} while (ms_since(start) < timeout_ms);
	return "";
}

EvdevReader::EvdevReader(const std::string &node)
{
	// Without O_NONBLOCK an empty queue would block the read, and frames() could not keep its
	// timeout.
	fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd_ >= 0 && libevdev_new_from_fd(fd_, &dev_) < 0)
		dev_ = nullptr;
	if (dev_)
		libevdev_set_clock_id(dev_, CLOCK_MONOTONIC);
}

EvdevReader::~EvdevReader()
{
	// libevdev_free leaves the descriptor open, so it is closed separately, also when libevdev
	// refused the node.
	if (dev_)
		libevdev_free(dev_);
	if (fd_ >= 0)
		close(fd_);
}

// Returns fewer than count frames on a timeout or a read error. A frame cut off by the timeout
// stays in pending_ for the next call.
std::vector<Frame> EvdevReader::frames(size_t count, int timeout_ms)
{
	std::vector<Frame> out;
	if (!dev_)
		return out;
	auto last = Clock::now();
	while (out.size() < count) {
		input_event ev;
		int rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_NORMAL, &ev);
		if (rc == LIBEVDEV_READ_STATUS_SYNC) {
			// Evdev's buffer overflowed: catch up on the device's state.
			dropped_++;
			// The sync events are read only to empty libevdev's queue; they enter no frame.
			while (libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_SYNC, &ev) == LIBEVDEV_READ_STATUS_SYNC) {
			}
			// The half-built frame lost its remaining events in the overflow.
			pending_.clear();
			continue;
		}
		if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
			// Any event restarts the timeout, even one that completes no frame.
			last = Clock::now();
			if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
				frame_times_.push_back(double(ev.input_event_sec) * 1e6 + double(ev.input_event_usec));
				out.push_back(pending_);
				pending_.clear();
			} else if (ev.type != EV_SYN && ev.type != EV_MSC) {
				pending_.push_back({ev.type, ev.code, ev.value});
			}
			continue;
		}
		if (rc != -EAGAIN) {
			error_ = -rc;
			break;
		}
		int left = timeout_ms - int(ms_since(last));
		if (left <= 0)
			break;
		pollfd p = {fd_, POLLIN, 0};
		// A hangup with POLLIN still set is not the end yet: the queued events are read first.
		if (poll_restarting(&p, 1, left) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
			error_ = ENODEV;
			break;
		}
	}
	return out;
}

int library_x(int raw, int monitor_x, int monitor_width)
{
	// Multiplying before dividing keeps the fraction until the end, and long keeps the product
	// from overflowing int. Half of full scale on a 1920 wide monitor at x 1920 gives 960 + 1920 =
	// 2880.
	return int(long(raw) * monitor_width / test_pen::full_scale_x + monitor_x);
}

int library_y(int raw, int monitor_y, int monitor_height)
{
	return int(long(raw) * monitor_height / test_pen::full_scale_y + monitor_y);
}

} // namespace bridge_test
