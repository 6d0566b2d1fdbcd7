// The behaviour tests' backend on the real kernel: uhid devices, whose nodes the kernel numbers.
#include "pen_bed.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <string>

#include "kernel_devices.h"

namespace backend {

namespace {

// read(2) and friends the thread has made: the kernel's own count.
long read_syscalls(pid_t thread)
{
	std::ifstream io("/proc/self/task/" + std::to_string(thread) + "/io");
	std::string key;
	long value = 0;
	while (io >> key >> value)
		if (key == "syscr:")
			return value;
	return -1;
}

class KernelPen : public Pen {
public:
	explicit KernelPen(kernel_hid::UhidDevice &device) : device_(device) {}
	std::string path() const override { return device_.path(); }
	void inject(const Bytes &report) override { device_.inject(report); }
	void set_feature(uint8_t report_id, const Bytes &reply) override { device_.set_feature(report_id, reply); }
	void refuse_feature(uint8_t report_id) override { device_.refuse_feature(report_id); }
	void ignore_feature(uint8_t report_id) override { device_.ignore_feature(report_id); }
	std::vector<Bytes> feature_sets() const override { return device_.feature_sets(); }
	std::vector<Bytes> writes(size_t count, int timeout_ms) const override
	{
		return device_.writes(count, timeout_ms);
	}
	void unplug() override
	{
		device_.unplug();
		kernel_hid::wait_for_path(device_.path(), false, 5000);
	}
	long read_attempts(pid_t reader) const override { return read_syscalls(reader); }

private:
	kernel_hid::UhidDevice &device_;
};

class KernelBed : public PenBed {
public:
	const char *name() const override { return "kernel"; }
	Pen &pen(uint16_t vendor, uint16_t product) override
	{
		pens_.emplace_back(bed_.hidraw(vendor, product));
		return pens_.back();
	}
	void decoy() override { bed_.decoy(); }
	// A USB pen: usbhid makes hiddev nodes, uhid does not.
	std::string hiddev_pen() override { return bed_.usb_hidraw(test_pen::vendor, test_pen::product).hiddev_path(); }
	// uhid turns every error a device answers with into EIO.
	int refused_errno() const override { return EIO; }
	// uhid hands over at most UHID_DATA_MAX bytes.
	int largest_write() const override { return 4096; }

private:
	kernel_hid::Bed bed_;
	std::deque<KernelPen> pens_;
};

} // namespace

std::unique_ptr<PenBed> make_bed()
{
	return std::make_unique<KernelBed>();
}

} // namespace backend
