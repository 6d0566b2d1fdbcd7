// The bridge as a test sees it on the real kernel: the tool run as a child, its uinput device read back with libevdev.
#ifndef PENDISPLAY_KERNEL_BRIDGE_SUPPORT_H
#define PENDISPLAY_KERNEL_BRIDGE_SUPPORT_H

#include <linux/input.h>
#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "process_run.h"

struct libevdev;

namespace bridge_test {

struct Event {
	uint16_t type, code;
	int32_t value;
	bool operator==(const Event &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Event &e);

// The events of one frame, SYN_REPORT left out.
using Frame = std::vector<Event>;
std::string show(const std::vector<Frame> &frames);

// pendisplay-tool bridge ARGS as a child process, its standard error kept.
class BridgeProcess {
public:
	explicit BridgeProcess(const std::vector<std::string> &args);
	// Sends the signal and waits for the exit; the exit status, or -1 when
	// it did not end within timeout_ms, or 128 + signal when killed.
	int stop(int signal = SIGTERM, int timeout_ms = 10000) { return child_.stop(signal, timeout_ms); }
	// Waits for an exit of its own.
	int wait(int timeout_ms) { return child_.wait(timeout_ms); }
	std::string log() const { return child_.err(); }
	// Waits until its log says this.
	bool says(const std::string &text, int timeout_ms = 10000) const { return child_.wait_for_err(text, timeout_ms); }
	pid_t pid() const { return child_.pid(); }

private:
	SpawnedProcess child_;
};

// The event node of the input device with this name, waited for.
std::string wait_for_device(const std::string &name, int timeout_ms);

// One open of an event node through libevdev.
class EvdevReader {
public:
	explicit EvdevReader(const std::string &node);
	~EvdevReader();
	EvdevReader(const EvdevReader &) = delete;
	EvdevReader &operator=(const EvdevReader &) = delete;
	bool ok() const { return dev_ != nullptr; }
	libevdev *dev() const { return dev_; }
	// Reads frames until count have come or timeout_ms pass without one.
	std::vector<Frame> frames(size_t count, int timeout_ms);
	// Frames seen in the kernel's SYN_DROPPED, counted.
	long dropped() const { return dropped_; }
	// The errno of the last failed read (ENODEV once the device is gone).
	int error() const { return error_; }
	// When the kernel stamped each frame read so far, in microseconds of
	// CLOCK_MONOTONIC.
	const std::vector<double> &frame_times() const { return frame_times_; }

private:
	int fd_ = -1;
	libevdev *dev_ = nullptr;
	Frame pending_;
	long dropped_ = 0;
	int error_ = 0;
	std::vector<double> frame_times_;
};

// The library's mapping of a raw position onto a monitor, as the library
// documents it: raw * size / full scale + origin.
int library_x(int raw, int monitor_x, int monitor_width);
int library_y(int raw, int monitor_y, int monitor_height);
// The tablet's axis value of a desktop pixel: its centre in half pixels.
inline int axis(int pixel)
{
	return pixel * 2 + 1;
}

} // namespace bridge_test

#endif
