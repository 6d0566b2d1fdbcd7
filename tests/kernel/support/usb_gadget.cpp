// A USB HID pen made of a configfs gadget on dummy_hcd, so that the kernel's usbhid makes its hidraw and hiddev nodes.
#include "kernel_devices.h"
#include "restartable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kernel_hid {

namespace {

constexpr char gadgets[] = "/sys/kernel/config/usb_gadget";

// The flush makes the write happen before the stream's state is read; otherwise the kernel's
// refusal of a value would surface too late to be returned.
bool put(const std::string &path, const std::string &value)
{
	std::ofstream out(path);
	out << value;
	out.flush();
	return bool(out);
}

std::string get(const std::string &path)
{
	std::ifstream in(path);
	std::string value;
	std::getline(in, value);
	return value;
}

// The DEVNAME of a character device from its "major:minor".
std::string dev_node(const std::string &numbers)
{
	// For example, "240:0" leads to /sys/dev/char/240:0/uevent, where a line DEVNAME=hidg0 gives
	// /dev/hidg0.
	std::ifstream uevent("/sys/dev/char/" + numbers + "/uevent");
	for (std::string line; std::getline(uevent, line);)
		if (line.rfind("DEVNAME=", 0) == 0)
			return "/dev/" + line.substr(8);
	return "";
}

// The hidraw node of the HID device whose uniq is serial, and the hiddev
// node on the same USB interface; empty until usbhid has bound.
void find_nodes(const std::string &serial, std::string &hidraw, std::string &hiddev)
{
	std::error_code ec;
	for (const auto &entry : fs::directory_iterator("/sys/class/hidraw", ec)) {
		std::ifstream uevent(entry.path() / "device" / "uevent");
		for (std::string line; std::getline(uevent, line);) {
			if (line != "HID_UNIQ=" + serial)
				continue;
			// Both sides of the comparison are resolved to real paths, since sysfs reaches the
			// same interface through different links. The parent of the HID device is its USB
			// interface.
			fs::path interface = fs::canonical(entry.path() / "device" / "..", ec);
			for (const auto &misc : fs::directory_iterator("/sys/class/usbmisc", ec)) {
				if (fs::canonical(misc.path() / "device", ec) == interface)
					hiddev = "/dev/usb/" + misc.path().filename().string();
			}
			// hidraw is set even when no hiddev node was found yet, so the caller has to check
			// both strings.
			hidraw = "/dev/" + entry.path().filename().string();
			return;
		}
	}
}

} // namespace

UsbPen::UsbPen(uint16_t vendor, uint16_t product, const Bytes &descriptor)
{
	static std::atomic<int> counter{0};
	int n = counter++;
	serial_ = "pendisplay-usb-" + std::to_string(getpid()) + "-" + std::to_string(n);
	gadget_ = std::string(gadgets) + "/pen" + std::to_string(getpid()) + "_" + std::to_string(n);

	char id[8];
	std::string udc;
	std::error_code ec;
	// The last controller listed is taken; a missing directory leaves the name empty.
	for (const auto &entry : fs::directory_iterator("/sys/class/udc", ec))
		udc = entry.path().filename();
	if (udc.empty())
		fail("no USB device controller (dummy_hcd)");

	std::string function = gadget_ + "/functions/hid.usb0";
	std::string config = gadget_ + "/configs/c.1";
	// In configfs, making a directory creates the kernel object along with its attribute files, so
	// each mkdir has to come before the writes into that directory.
	if (mkdir(gadget_.c_str(), 0755) != 0)
		fail("mkdir " + gadget_);
	snprintf(id, sizeof id, "0x%04x", vendor);
	put(gadget_ + "/idVendor", id);
	snprintf(id, sizeof id, "0x%04x", product);
	put(gadget_ + "/idProduct", id);
	put(gadget_ + "/bcdDevice", "0x0100");
	put(gadget_ + "/bcdUSB", "0x0200");
	mkdir((gadget_ + "/strings/0x409").c_str(), 0755);
	put(gadget_ + "/strings/0x409/serialnumber", serial_);
	put(gadget_ + "/strings/0x409/manufacturer", "pendisplay tests");
	put(gadget_ + "/strings/0x409/product", "USB pen");
	if (mkdir(config.c_str(), 0755) != 0 || mkdir(function.c_str(), 0755) != 0)
		fail("configfs HID function");
	put(config + "/MaxPower", "100");
	put(function + "/protocol", "0");
	put(function + "/subclass", "0");
	put(function + "/report_length", "64");
	{
		// The descriptor is written as raw bytes, and the block closes the file before the
		// function is linked.
		std::ofstream out(function + "/report_desc", std::ios::binary);
		out.write(reinterpret_cast<const char *>(descriptor.data()), std::streamsize(descriptor.size()));
		if (!out.flush())
			fail("report_desc");
	}
	// The function's attributes have to be written before this link, as the kernel refuses changes
	// to them afterwards.
	if (symlink(function.c_str(), (config + "/hid.usb0").c_str()) != 0)
		fail("link the function into the configuration");
	// Writing the controller's name puts the gadget on the bus, so it comes after the whole
	// configuration.
	if (!put(gadget_ + "/UDC", udc))
		fail("bind the gadget to " + udc);
	bound_ = true;

	// usbhid binds some 0.4 s after the gadget meets the bus.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while ((hidraw_.empty() || hiddev_.empty()) && std::chrono::steady_clock::now() < deadline) {
		usleep(10000);
		find_nodes(serial_, hidraw_, hiddev_);
	}
	if (hidraw_.empty() || hiddev_.empty())
		fail("usbhid made no hidraw and hiddev node for " + serial_);
	// The sysfs entries can be there before the nodes in /dev are.
	if (!wait_for_path(hidraw_, true, 5000) || !wait_for_path(hiddev_, true, 5000))
		fail("no " + hidraw_ + " or " + hiddev_);
	// The gadget's own node exists once the function is bound.
	std::string hidg = dev_node(get(function + "/dev"));
	hidg_ = open(hidg.c_str(), O_RDWR | O_CLOEXEC);
	if (hidg_ < 0)
		fail("open " + hidg);
}

UsbPen::~UsbPen()
{
	remove();
}

void UsbPen::fail(const std::string &what)
{
	std::string message = what + ": " + strerror(errno);
	remove();
	throw std::runtime_error(message);
}

// Undoes the constructor in reverse: the gadget leaves the bus, then the link goes, then the
// directories from the inside out. The attribute files need no unlinking, since configfs drops
// them with their directory. Clearing gadget_ makes a later call stop early, as when the
// destructor follows an explicit removal.
void UsbPen::remove()
{
	if (hidg_ >= 0)
		close(hidg_);
	hidg_ = -1;
	unplug();
	if (gadget_.empty())
		return;
	std::string config = gadget_ + "/configs/c.1";
	unlink((config + "/hid.usb0").c_str());
	rmdir((gadget_ + "/strings/0x409").c_str());
	rmdir(config.c_str());
	rmdir((gadget_ + "/functions/hid.usb0").c_str());
	rmdir(gadget_.c_str());
	gadget_.clear();
}

void UsbPen::inject(const Bytes &report)
{
	if (write(hidg_, report.data(), report.size()) != ssize_t(report.size()))
		throw std::runtime_error(std::string("write to the gadget: ") + strerror(errno));
}

// No thread reads here: reports wait in the gadget's node until this call collects them into
// writes_, which keeps those of earlier calls too.
std::vector<Bytes> UsbPen::writes(size_t count, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
				       .count());
		pollfd p = {hidg_, POLLIN, 0};
		// While reports are lacking, poll waits for the time left, held at 0 or above because a
		// negative timeout would wait forever. Once count is reached the timeout is 0, which takes
		// in what is already queued and then returns. With count 2 and one report held, it waits
		// for the second, then drains the rest.
		if (poll_restarting(&p, 1, writes_.size() >= count ? 0 : std::max(left, 0)) <= 0)
			return writes_;
		uint8_t buf[4096];
		ssize_t n = read_restarting(hidg_, buf, sizeof buf);
		if (n <= 0)
			return writes_;
		writes_.emplace_back(buf, buf + n);
	}
}

void UsbPen::unplug()
{
	if (!bound_)
		return;
	// The newline is needed to unbind: an empty string would cause no write at all. The configfs
	// directories stay until remove().
	put(gadget_ + "/UDC", "\n");
	bound_ = false;
}

UsbPen &Bed::usb_hidraw(uint16_t vendor, uint16_t product)
{
	// A constructor that throws leaves the list as it was, having removed its own gadget in
	// fail().
	usb_devices_.push_back(std::make_unique<UsbPen>(vendor, product, test_pen::descriptor()));
	return *usb_devices_.back();
}

} // namespace kernel_hid
