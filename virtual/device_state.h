// Internal state of the virtual devices, shared by the bed, the connections, the device models and the interposer.
//
// bed.cpp maps node paths to devices; connection.cpp opens, reads, writes
// and closes connections and hangs them up on an unplug; device.cpp holds
// what every device has; hidraw_device.cpp and hiddev_device.cpp answer the
// requests of each kind; interpose.cpp routes libc's calls here.
#ifndef PENDISPLAY_VIRTUAL_DEVICE_STATE_H
#define PENDISPLAY_VIRTUAL_DEVICE_STATE_H

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "virtual_digitizer.h"

namespace virtual_hid {

struct Connection;

struct DeviceState {
	enum Kind { hidraw_node,
		    hiddev_node } kind;
	std::string path;
	uint16_t vendor = 0;
	uint16_t product = 0;

	std::atomic<bool> dead{false};
	std::atomic<bool> bounded{false};
	std::atomic<int> opens{0};
	std::atomic<int> live{0};
	std::atomic<long> reads{0};
	std::atomic<long> dropped{0};

	std::function<void()> on_first_open; // set before the device is opened

	mutable std::mutex lock; // guards everything below
	Bytes descriptor;        // what HIDIOCGRDESC gives
	std::string name;        // what HIDIOCGRAWNAME gives
	mutable std::condition_variable written;
	std::vector<Connection *> connections;
	std::map<uint8_t, Bytes> features;
	std::map<uint8_t, int> unanswered_features; // report id -> ms until hidraw gives up
	std::vector<Bytes> feature_sets;
	struct Failure {
		int err;
		int successes_left;
	};
	std::map<unsigned long, Failure> failures;
	std::vector<Bytes> writes;
	std::vector<HiddevField> fields;
	std::vector<int32_t> readback;
	// The kernel's copy of each report field's values: {type, id, field}.
	std::map<std::array<uint32_t, 3>, std::vector<int32_t>> usage_values;
	std::vector<UsagesSet> usages_sets;
	std::vector<long> init_report_args;

	Counters counters() const { return {opens.load(), live.load(), reads.load(), dropped.load()}; }
};

struct Connection {
	std::shared_ptr<DeviceState> device;
	int fd;   // the end the program holds, as first opened
	int peer; // the emulator's end, where input reports are sent from; -1 once hung up (device lock)
	std::atomic<int> unread{0};
	std::atomic<int> numbers{1}; // descriptor numbers naming it (dup, F_DUPFD)
};

// Hidraw keeps at most 63 unread reports per open file.
constexpr int bounded_queue_unread = 63;

// Emulated calls, entered by the interposer once it knows the descriptor
// or path is ours. Each sets errno and returns -1 on failure.
int virtual_open(const char *path, int flags);
// Ends the connection once its last descriptor number has been closed.
int virtual_close(Connection *c);
ssize_t virtual_read(Connection *c, int fd, void *buf, size_t n);
ssize_t virtual_write(Connection *c, const void *buf, size_t n);
int virtual_ioctl(Connection *c, unsigned long request, void *arg);

// Whether a path belongs to the emulator (declared or not).
bool owned_path(const char *path);
// Called with the path of every open, once set: it may declare a device
// there before the open goes on.
extern std::atomic<void (*)(const char *)> unowned_open_hook;

inline int fail(int err)
{
	errno = err;
	return -1;
}

// The bed, in bed.cpp: a declared device that is still plugged, or null.
std::shared_ptr<DeviceState> plugged_device(const char *path);
std::shared_ptr<DeviceState> declare(const std::string &path, DeviceState::Kind kind, uint16_t vendor = 0,
				     uint16_t product = 0);

// Connections, in connection.cpp. Both take the device lock.
void send_to_connections(DeviceState &d, const Bytes &report);
void hang_up(DeviceState &d);

// The error a failure set with fail_request gives this request now, or 0;
// in device.cpp.
int injected_failure(DeviceState &d, unsigned long request);

// The device models: what each kind answers. Each sets errno and returns -1
// on failure.
int hidraw_ioctl(DeviceState &d, unsigned long request, void *arg);
ssize_t hidraw_write(DeviceState &d, const void *buf, size_t n);
int hiddev_ioctl(DeviceState &d, unsigned long request, void *arg);
Connection *connection_of(int fd);
ssize_t note_plain_read(int fd, ssize_t result);

// Descriptor table and real libc entry points, in interpose.cpp.
bool table_insert(int fd, Connection *c);
int adopt(int number, Connection *c);
void release(Connection *c);
Connection *table_remove(int fd);
int real_close(int fd);
ssize_t real_read(int fd, void *buf, size_t n);

} // namespace virtual_hid

#endif
