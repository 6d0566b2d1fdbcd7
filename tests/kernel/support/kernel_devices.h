// Device doubles on the real kernel: uhid pens and decoys whose hidraw nodes the kernel makes.
//
// Declaring them reads like the emulator's declarations; the kernel hands
// out the node numbers, in the order of declaration:
//
//   kernel_hid::Bed bed;
//   bed.decoy();                                 // gets the lower node
//   kernel_hid::UhidDevice &pen = bed.hidraw(test_pen::vendor, test_pen::product);
//   GetDeviceStatus();                           // attaches pen.node()
//   pen.inject(test_pen::report(100, 200, 300));
#ifndef PENDISPLAY_KERNEL_DEVICES_H
#define PENDISPLAY_KERNEL_DEVICES_H

#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_pen.h"

namespace kernel_hid {

using Bytes = std::vector<uint8_t>;

// A three-button relative mouse without report ids.
const Bytes &mouse_descriptor();

// How a uhid device answers a GET_REPORT or SET_REPORT for one report id.
enum class Answer {
	reply,
	error,
	none,
};

// One device on /dev/uhid. Its thread answers the kernel's requests.
class UhidDevice {
public:
	UhidDevice(uint16_t vendor, uint16_t product, const Bytes &descriptor);
	~UhidDevice();
	UhidDevice(const UhidDevice &) = delete;
	UhidDevice &operator=(const UhidDevice &) = delete;

	// The hidraw node the kernel made for it: /dev/hidrawN and N.
	const std::string &path() const { return path_; }
	int node() const { return node_; }

	// Sends one input report (report id first for numbered reports).
	void inject(const Bytes &report);
	// GET_REPORT of this id returns reply (byte 0 the report id) and
	// SET_REPORT succeeds. Ids without an answer are refused.
	void set_feature(uint8_t report_id, const Bytes &reply);
	// Both requests of this id are answered with an error.
	void refuse_feature(uint8_t report_id);
	// Requests of this id are never answered; the kernel gives up on them.
	void ignore_feature(uint8_t report_id);
	// Payloads that SET_REPORT carried (report id first), oldest first.
	std::vector<Bytes> feature_sets() const;
	// Output reports the kernel handed over (UHID_OUTPUT), oldest first;
	// waits up to timeout_ms until at least count have arrived.
	std::vector<Bytes> writes(size_t count = 0, int timeout_ms = 0) const;
	void clear_writes();
	// Destroys the device: its node dies and then disappears.
	void unplug();
	bool plugged() const;
	// Times the kernel told the device that its first reader came and its last went.
	int opens() const;

private:
	void serve();
	void answer_get(uint32_t id, uint8_t report_number);
	void answer_set(uint32_t id, uint8_t report_number, const uint8_t *data, size_t size);
	bool send(const void *event, size_t size);
	void stop();
	[[noreturn]] void fail(const std::string &what);

	int uhid_ = -1;
	int wake_[2] = {-1, -1};
	std::string uniq_;
	std::string path_;
	int node_ = -1;
	bool plugged_ = false;
	std::thread thread_;

	struct Feature {
		Answer answer;
		Bytes reply;
	};
	Feature feature(uint8_t report_number) const;
	mutable std::mutex lock_;
	mutable std::condition_variable changed_;
	std::map<uint8_t, Feature> features_;
	std::vector<Bytes> feature_sets_;
	std::vector<Bytes> writes_;
	int opens_ = 0;
};

// A USB pen: a configfs HID gadget on dummy_hcd's device side, which the
// host side's usbhid binds, making both a hidraw and a hiddev node.
class UsbPen {
public:
	UsbPen(uint16_t vendor, uint16_t product, const Bytes &descriptor);
	~UsbPen();
	UsbPen(const UsbPen &) = delete;
	UsbPen &operator=(const UsbPen &) = delete;

	const std::string &path() const { return hidraw_; }
	const std::string &hiddev_path() const { return hiddev_; }
	// Sends one input report over the interrupt IN endpoint. Blocks until
	// the host polls, which it does while a node of the device is open.
	void inject(const Bytes &report);
	// Output reports that reached the gadget over the interrupt OUT
	// endpoint, oldest first; waits up to timeout_ms for count of them.
	std::vector<Bytes> writes(size_t count = 0, int timeout_ms = 0);
	// Detaches the gadget from the bus: usbhid sees a disconnect.
	void unplug();

private:
	void remove();
	[[noreturn]] void fail(const std::string &what);

	std::string gadget_;
	std::string serial_;
	std::string hidraw_;
	std::string hiddev_;
	int hidg_ = -1;
	bool bound_ = false;
	std::vector<Bytes> writes_;
};

// Owns the declared devices; tearing it down unplugs them all.
class Bed {
public:
	Bed() = default;
	~Bed() = default;
	Bed(const Bed &) = delete;
	Bed &operator=(const Bed &) = delete;

	// A pen with the test pen's descriptor and these ids.
	UhidDevice &hidraw(uint16_t vendor, uint16_t product);
	// A mouse with other ids, to stand on a node the library must skip.
	UhidDevice &decoy(uint16_t vendor = test_pen::decoy_ids.vendor, uint16_t product = test_pen::decoy_ids.product);
	// A pen on the USB bus, with the test pen's descriptor.
	UsbPen &usb_hidraw(uint16_t vendor, uint16_t product);

private:
	std::vector<std::unique_ptr<UhidDevice>> devices_;
	std::vector<std::unique_ptr<UsbPen>> usb_devices_;
};

// Waits up to timeout_ms for path to exist (want true) or to vanish.
bool wait_for_path(const std::string &path, bool want, int timeout_ms);

} // namespace kernel_hid

#endif
