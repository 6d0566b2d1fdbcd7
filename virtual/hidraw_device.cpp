// The virtual hidraw device: its ids, descriptor and name, feature reports, captured writes and what a test drives it with.
#include <linux/ioctl.h>
#include <linux/types.h>
#include <linux/hidraw.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "device_state.h"

namespace virtual_hid {
namespace {

// The kernel waits a while for a device's answer to a feature request,
// then gives up with EIO.
int wait_for_no_answer(DeviceState &d, std::unique_lock<std::mutex> &hold, uint8_t report_id)
{
	int ms = d.unanswered_features[report_id];
	hold.unlock();
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
	return fail(EIO);
}

// As hidraw does: up to the size the caller asks for, which may not reach
// HID's largest descriptor.
int copy_descriptor(DeviceState &d, hidraw_report_descriptor *out)
{
	if (out->size > HID_MAX_DESCRIPTOR_SIZE - 1)
		return fail(EINVAL);
	std::lock_guard<std::mutex> hold(d.lock);
	std::copy_n(d.descriptor.begin(), std::min(size_t(out->size), d.descriptor.size()), out->value);
	return 0;
}

// hidraw copies the name with its terminating zero, cut to the buffer, and
// returns the count copied.
int copy_name(DeviceState &d, uint8_t *out, size_t len)
{
	std::lock_guard<std::mutex> hold(d.lock);
	size_t n = std::min(len, d.name.size() + 1);
	std::copy_n(d.name.c_str(), n, out);
	return int(n);
}

} // namespace

int hidraw_ioctl(DeviceState &d, unsigned long request, void *arg)
{
	unsigned nr = _IOC_NR(request);
	size_t len = _IOC_SIZE(request);
	if (_IOC_TYPE(request) != 'H')
		return fail(ENOTTY);
	auto *bytes = static_cast<uint8_t *>(arg);

	switch (nr) {
	case _IOC_NR(HIDIOCGRDESCSIZE): {
		std::lock_guard<std::mutex> hold(d.lock);
		*static_cast<int *>(arg) = int(d.descriptor.size());
		return 0;
	}
	case _IOC_NR(HIDIOCGRDESC):
		return copy_descriptor(d, static_cast<hidraw_report_descriptor *>(arg));
	case _IOC_NR(HIDIOCGRAWNAME(0)):
		return copy_name(d, bytes, len);
	case _IOC_NR(HIDIOCGRAWINFO): {
		auto *info = static_cast<hidraw_devinfo *>(arg);
		info->bustype = 3; // USB
		info->vendor = int16_t(d.vendor);
		info->product = int16_t(d.product);
		return 0;
	}
	case _IOC_NR(HIDIOCSFEATURE(0)): {
		std::unique_lock<std::mutex> hold(d.lock);
		if (len >= 1 && d.unanswered_features.count(bytes[0])) {
			d.feature_sets.emplace_back(bytes, bytes + len);
			return wait_for_no_answer(d, hold, bytes[0]);
		}
		if (len < 1 || !d.features.count(bytes[0]))
			return fail(EPIPE);
		d.feature_sets.emplace_back(bytes, bytes + len);
		return int(len);
	}
	case _IOC_NR(HIDIOCGFEATURE(0)): {
		std::unique_lock<std::mutex> hold(d.lock);
		if (len >= 1 && d.unanswered_features.count(bytes[0]))
			return wait_for_no_answer(d, hold, bytes[0]);
		auto it = len < 1 ? d.features.end() : d.features.find(bytes[0]);
		if (it == d.features.end())
			return fail(EPIPE);
		size_t n = std::min(len, it->second.size());
		std::copy_n(it->second.begin(), n, bytes);
		return int(n);
	}
	}
	return fail(EINVAL);
}

constexpr size_t max_write = 16384;

ssize_t hidraw_write(DeviceState &d, const void *buf, size_t n)
{
	// hidraw refuses a report without its id and one byte, and one larger
	// than the HID core's report buffer (16 KiB in Linux 6.1).
	if (n < 2 || n > max_write)
		return fail(EINVAL);
	auto *bytes = static_cast<const uint8_t *>(buf);
	std::lock_guard<std::mutex> hold(d.lock);
	d.writes.emplace_back(bytes, bytes + n);
	d.written.notify_all();
	return ssize_t(n);
}

Hidraw::Hidraw(std::shared_ptr<DeviceState> state) : Device(std::move(state)) {}

void Hidraw::describe(const Bytes &descriptor, const std::string &name)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->descriptor = descriptor;
	state_->name = name;
}

void Hidraw::inject(const Bytes &report)
{
	send_to_connections(*state_, report);
}

void Hidraw::set_feature(uint8_t report_id, const Bytes &reply)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->features[report_id] = reply;
}

void Hidraw::ignore_feature(uint8_t report_id, int timeout_ms)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->unanswered_features[report_id] = timeout_ms;
}

std::vector<Bytes> Hidraw::feature_sets() const
{
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->feature_sets;
}

void Hidraw::zero_length_read()
{
	inject({});
}

void Hidraw::on_first_open(std::function<void()> run)
{
	state_->on_first_open = std::move(run);
}

void Hidraw::bounded_queue(bool on)
{
	state_->bounded = on;
}

std::vector<Bytes> Hidraw::writes(size_t count, int timeout_ms) const
{
	std::unique_lock<std::mutex> hold(state_->lock);
	state_->written.wait_for(hold, std::chrono::milliseconds(timeout_ms),
				 [&] { return state_->writes.size() >= count; });
	return state_->writes;
}

void Hidraw::clear_writes()
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->writes.clear();
}

void Hidraw::unplug()
{
	hang_up(*state_);
}

bool Hidraw::plugged() const
{
	return !state_->dead;
}

} // namespace virtual_hid
