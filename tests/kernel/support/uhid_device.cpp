// A HID device on /dev/uhid whose thread answers the kernel's report requests, and the bed that owns such devices.
#include "kernel_devices.h"
#include "restartable.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <filesystem>
#include <functional>

namespace kernel_hid {

namespace {

// The process id keeps concurrent test processes apart and the counter keeps one process's devices
// apart: process 812 gets names ending in -812-0, then -812-1.
std::string next_uniq()
{
	static std::atomic<int> counter{0};
	return "pendisplay-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// The hidraw node whose HID device carries this uniq, or -1.
int find_hidraw(const std::string &uniq)
{
	// With the error code passed in, a missing directory ends the loop at once instead of
	// throwing, and the caller gets -1.
	std::error_code ec;
	for (const auto &entry : std::filesystem::directory_iterator("/sys/class/hidraw", ec)) {
		std::ifstream uevent(entry.path() / "device" / "uevent");
		std::string line;
		while (std::getline(uevent, line)) {
			if (line != "HID_UNIQ=" + uniq)
				continue;
			std::string name = entry.path().filename();
			// The prefix "hidraw" is six characters long, so hidraw12 gives 12.
			return std::stoi(name.substr(6));
		}
	}
	return -1;
}

} // namespace

// Waits for a path to appear or, with want false, to go. The path is tested before the clock, so a
// timeout of 0 still tests it once.
bool wait_for_path(const std::string &path, bool want, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		struct stat st;
		bool exists = stat(path.c_str(), &st) == 0;
		if (exists == want)
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		usleep(1000);
	}
}

UhidDevice::UhidDevice(uint16_t vendor, uint16_t product, const Bytes &descriptor) : uniq_(next_uniq())
{
	uhid_ = open("/dev/uhid", O_RDWR | O_CLOEXEC);
	if (uhid_ < 0)
		fail("/dev/uhid");
	if (pipe2(wake_, O_CLOEXEC) != 0)
		fail("pipe2");

	uhid_event ev{};
	ev.type = UHID_CREATE2;
	snprintf(reinterpret_cast<char *>(ev.u.create2.name), sizeof ev.u.create2.name, "%s",
		 test_pen::name(vendor, product).c_str());
	snprintf(reinterpret_cast<char *>(ev.u.create2.uniq), sizeof ev.u.create2.uniq, "%s", uniq_.c_str());
	ev.u.create2.rd_size = static_cast<uint16_t>(descriptor.size());
	ev.u.create2.bus = BUS_USB;
	ev.u.create2.vendor = vendor;
	ev.u.create2.product = product;
	memcpy(ev.u.create2.rd_data, descriptor.data(), descriptor.size());
	if (!send(&ev, sizeof ev))
		fail("UHID_CREATE2");
	// Set before the later steps can fail, so that fail() sends UHID_DESTROY for the device just
	// created.
	plugged_ = true;
	// The thread starts before the wait for the node so that it can answer requests the kernel
	// makes while setting the device up.
	thread_ = std::thread([this] { serve(); });

	// CREATE2 only queues the device: the node comes a few milliseconds later.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while ((node_ = find_hidraw(uniq_)) < 0 && std::chrono::steady_clock::now() < deadline)
		usleep(1000);
	if (node_ < 0)
		fail("no hidraw node for " + uniq_);
	path_ = "/dev/hidraw" + std::to_string(node_);
	if (!wait_for_path(path_, true, 5000))
		fail("no " + path_);
}

UhidDevice::~UhidDevice()
{
	stop();
}

bool UhidDevice::send(const void *event, size_t size)
{
	return write(uhid_, event, size) == static_cast<ssize_t>(size);
}

// The order matters: UHID_DESTROY needs the descriptor open, the byte in the pipe gets serve() out
// of its endless poll, and the descriptors are closed after the join so that the thread never
// polls a closed or reused one. A second call finds nothing left to do.
void UhidDevice::stop()
{
	unplug();
	if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
	}
	if (thread_.joinable())
		thread_.join();
	for (int &fd : {std::ref(uhid_), std::ref(wake_[0]), std::ref(wake_[1])}) {
		if (fd >= 0)
			close(fd);
		// The loop variable refers to the member itself, so this marks the member as closed.
		fd = -1;
	}
}

// A constructor that throws gets no destructor call, so the cleanup happens here. The message is
// built first because stop() may change errno.
void UhidDevice::fail(const std::string &what)
{
	std::string message = what + ": " + strerror(errno);
	stop();
	throw std::runtime_error(message);
}

void UhidDevice::inject(const Bytes &report)
{
	uhid_event ev{};
	ev.type = UHID_INPUT2;
	ev.u.input2.size = static_cast<uint16_t>(report.size());
	memcpy(ev.u.input2.data, report.data(), report.size());
	if (!send(&ev, sizeof ev))
		throw std::runtime_error(std::string("UHID_INPUT2: ") + strerror(errno));
}

// Replaces the previous answer for this report number and counts from the next request on. The
// lock is needed because the serving thread reads the same map.
void UhidDevice::set_feature(uint8_t report_id, const Bytes &reply)
{
	std::lock_guard<std::mutex> g(lock_);
	features_[report_id] = {Answer::reply, reply};
}

void UhidDevice::refuse_feature(uint8_t report_id)
{
	std::lock_guard<std::mutex> g(lock_);
	features_[report_id] = {Answer::error, {}};
}

void UhidDevice::ignore_feature(uint8_t report_id)
{
	std::lock_guard<std::mutex> g(lock_);
	features_[report_id] = {Answer::none, {}};
}

std::vector<Bytes> UhidDevice::feature_sets() const
{
	std::lock_guard<std::mutex> g(lock_);
	return feature_sets_;
}

// Waits until count reports have come since the last clear, or the time is up, and returns what is
// there: possibly fewer than count, possibly more.
std::vector<Bytes> UhidDevice::writes(size_t count, int timeout_ms) const
{
	std::unique_lock<std::mutex> g(lock_);
	changed_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return writes_.size() >= count; });
	return writes_;
}

void UhidDevice::clear_writes()
{
	std::lock_guard<std::mutex> g(lock_);
	writes_.clear();
}

void UhidDevice::unplug()
{
	std::lock_guard<std::mutex> g(lock_);
	// UHID_DESTROY goes out once, although both a test and stop() may call this.
	if (!plugged_)
		return;
	uhid_event ev{};
	ev.type = UHID_DESTROY;
	if (write(uhid_, &ev, sizeof ev) < 0) {
	}
	plugged_ = false;
}

bool UhidDevice::plugged() const
{
	std::lock_guard<std::mutex> g(lock_);
	return plugged_;
}

int UhidDevice::opens() const
{
	std::lock_guard<std::mutex> g(lock_);
	return opens_;
}

// The answer set up for a report number; an error where none was.
UhidDevice::Feature UhidDevice::feature(uint8_t report_number) const
{
	std::lock_guard<std::mutex> g(lock_);
	auto it = features_.find(report_number);
	if (it == features_.end())
		return {Answer::error, {}};
	return it->second;
}

void UhidDevice::answer_get(uint32_t id, uint8_t report_number)
{
	Feature f = feature(report_number);
	// With no reply sent, the requester stays blocked until the kernel gives up on the request.
	if (f.answer == Answer::none)
		return;
	uhid_event ev{};
	ev.type = UHID_GET_REPORT_REPLY;
	// The kernel matches a reply to its request by this id.
	ev.u.get_report_reply.id = id;
	if (f.answer == Answer::error) {
		ev.u.get_report_reply.err = EIO;
	} else {
		ev.u.get_report_reply.size = static_cast<uint16_t>(f.reply.size());
		memcpy(ev.u.get_report_reply.data, f.reply.data(), f.reply.size());
	}
	send(&ev, sizeof ev);
}

void UhidDevice::answer_set(uint32_t id, uint8_t report_number, const uint8_t *data, size_t size)
{
	{
		// The data is recorded even when the request is then refused or ignored. The inner block
		// releases the mutex before feature() locks it again, which would otherwise deadlock.
		std::lock_guard<std::mutex> g(lock_);
		feature_sets_.emplace_back(data, data + size);
	}
	Feature f = feature(report_number);
	if (f.answer == Answer::none)
		return;
	uhid_event ev{};
	ev.type = UHID_SET_REPORT_REPLY;
	ev.u.set_report_reply.id = id;
	ev.u.set_report_reply.err = f.answer == Answer::error ? EIO : 0;
	send(&ev, sizeof ev);
}

void UhidDevice::serve()
{
	for (;;) {
		pollfd fds[2] = {{uhid_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
		if (poll_restarting(fds, 2, -1) < 0)
			return;
		// The pipe is looked at before the device, so a stop takes effect even while requests are
		// still queued.
		if (fds[1].revents)
			return;
		uhid_event ev{};
		if (read_restarting(uhid_, &ev, sizeof ev) <= 0)
			continue;
		switch (ev.type) {
		case UHID_OPEN: {
			std::lock_guard<std::mutex> g(lock_);
			// UHID_CLOSE falls to the default case, so this counts opens so far, not the handles
			// open now.
			opens_++;
			break;
		}
		case UHID_OUTPUT: {
			std::lock_guard<std::mutex> g(lock_);
			const uint8_t *data = ev.u.output.data;
			writes_.emplace_back(data, data + ev.u.output.size);
			changed_.notify_all();
			break;
		}
		case UHID_GET_REPORT:
			answer_get(ev.u.get_report.id, ev.u.get_report.rnum);
			break;
		case UHID_SET_REPORT:
			answer_set(ev.u.set_report.id, ev.u.set_report.rnum, &ev.u.set_report.data[0], ev.u.set_report.size);
			break;
		default:
			break;
		}
	}
}

UhidDevice &Bed::hidraw(uint16_t vendor, uint16_t product)
{
	// Each device is held by pointer, so the returned reference stays valid when the vector grows.
	devices_.push_back(std::make_unique<UhidDevice>(vendor, product, test_pen::descriptor()));
	return *devices_.back();
}

UhidDevice &Bed::decoy(uint16_t vendor, uint16_t product)
{
	devices_.push_back(std::make_unique<UhidDevice>(vendor, product, mouse_descriptor()));
	return *devices_.back();
}

} // namespace kernel_hid
