// The virtual digitizer: hidraw and hiddev nodes emulated in-process for tests and hostless development.
//
// Linking libpendisplay-virtual before libc (or preloading it) interposes
// open, close, read, write and ioctl. A declared /dev/hidrawN opens as one
// end of a SOCK_SEQPACKET socketpair, so poll, select and read are the
// kernel's own and each read returns one report. Every other path goes to
// libc, except undeclared /dev/hidraw* and /dev/usb/hiddev* nodes, which give
// ENOENT so real devices never leak into a test.
//
//   virtual_hid::Bed bed;
//   virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);
//   bed.hidraw(1, 0x046D, 0xC077);           // a decoy mouse
//   GetDeviceStatus();                        // attaches node 3
//   pen.inject(test_pen::report(100, 200, 300));
//
// The emulator's own ends of the connections are moved to descriptors 512
// and above, so the numbers the library gets are those a real open gives.
#ifndef PENDISPLAY_VIRTUAL_DIGITIZER_H
#define PENDISPLAY_VIRTUAL_DIGITIZER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_pen.h"

namespace virtual_hid {

using Bytes = std::vector<uint8_t>;

struct DeviceState;

// Counters of one virtual device, read at any time.
struct Counters {
	int opens;    // successful opens
	int live;     // connections open now
	long reads;   // read attempts on its connections
	long dropped; // reports dropped by the bounded queue
};

// What every virtual device has: injected request failures and counters.
class Device {
public:
	// Makes ioctls with this request code fail with err, after the first
	// `after` of them have succeeded.
	void fail_request(unsigned long request, int err, int after = 0);
	Counters counters() const;

protected:
	explicit Device(std::shared_ptr<DeviceState> state);
	std::shared_ptr<DeviceState> state_;
};

class Hidraw : public Device {
public:
	explicit Hidraw(std::shared_ptr<DeviceState> state);

	// What HIDIOCGRDESC and HIDIOCGRAWNAME give: a declared device is the
	// test pen (test_pen.h) until this says otherwise. Set it before
	// anything opens the node.
	void describe(const Bytes &descriptor, const std::string &name);

	// Sends one input report to every open connection; nothing once unplugged.
	void inject(const Bytes &report);
	// Feature report replies by report id; byte 0 is the report id. An id
	// without a reply gives EPIPE to both feature requests.
	void set_feature(uint8_t report_id, const Bytes &reply);
	// Feature requests of this id are never answered: as hidraw does,
	// each waits timeout_ms (the kernel's 5 s) and fails with EIO. A set
	// request still counts among feature_sets.
	void ignore_feature(uint8_t report_id, int timeout_ms = 5000);
	// Payloads that HIDIOCSFEATURE carried, oldest first.
	std::vector<Bytes> feature_sets() const;
	// The next read on every open connection returns 0 bytes.
	void zero_length_read();
	// Runs once, on the thread of the first successful open; set it
	// before anything opens the node.
	void on_first_open(std::function<void()> run);
	// hidraw keeps 64 slots per open file (63 unread) and drops newer
	// reports; off by default so bursts in tests are never lost.
	void bounded_queue(bool on);

	// Writes captured as reports, oldest first; waits up to timeout_ms
	// until at least count have arrived.
	std::vector<Bytes> writes(size_t count = 0, int timeout_ms = 0) const;
	void clear_writes();

	// As the kernel does when the device goes: new opens give ENOENT; open
	// connections hang up, the reports already queued stay readable and
	// then read gives EIO; write and ioctl give ENODEV. poll gives POLLHUP
	// and POLLIN, and POLLERR until the first read after the unplug; hidraw
	// keeps POLLERR and clears POLLIN once the queue is empty.
	void unplug();
	bool plugged() const;
};

struct HiddevField {
	uint32_t maxusage = 1;
	uint32_t report_id = 1; // the report id the kernel answers for the field
	int32_t value = 0;
	uint32_t usage_code = 0;
};

// What one HIDIOCSUSAGES request carried.
struct UsagesSet {
	uint32_t report_type;
	uint32_t report_id;
	uint32_t field_index;
	uint32_t usage_index;
	uint32_t usage_code;
	std::vector<int32_t> values; // num_values entries
};

class Hiddev : public Device {
public:
	explicit Hiddev(std::shared_ptr<DeviceState> state);

	// Fields of input report 1.
	void set_fields(const std::vector<HiddevField> &fields);
	// Values that HIDIOCGUSAGES returns in place of the kernel's copy of
	// the report, which holds what HIDIOCSUSAGES last set (zeros before).
	void set_readback(const std::vector<int32_t> &values);
	std::vector<UsagesSet> usages_sets() const;
	std::vector<long> init_report_args() const;
};

// Maps node paths to virtual devices. One bed at a time; tearing it down
// unplugs everything it declared.
class Bed {
public:
	Bed();
	~Bed();
	Bed(const Bed &) = delete;
	Bed &operator=(const Bed &) = delete;

	// Declares /dev/hidraw<node> with the test pen's descriptor and a name
	// of these ids; an unplugged device at that node is replaced.
	Hidraw hidraw(int node, uint16_t vendor, uint16_t product);
	Hiddev hiddev(const std::string &path);
	// Emulated connections open now, over all devices.
	int live_connections() const;
};

// Whether fd is an emulated connection.
bool is_virtual(int fd);
// Reads that failed with EBADF on the number of a closed emulated connection.
long stale_reads();

// From now on, notes the timeout of every poll system call on an emulated
// connection, the bare ones that bypass libc included, by threads started
// after this call (call it before the first attach). False where seccomp's
// user notification is not to be had. Lasts as long as the process.
bool watch_polls();
// The timeouts noted, oldest first; waits up to timeout_ms until at least
// count have been.
std::vector<int> poll_timeouts(size_t count, int timeout_ms);

} // namespace virtual_hid

#endif
