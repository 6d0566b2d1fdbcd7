// The behaviour tests' backend on the virtual digitizer: nodes numbered up from 0, hidraw's bounded queue.
#include "pen_bed.h"

#include <cerrno>
#include <deque>

#include "virtual_digitizer.h"

namespace backend {

namespace {

// Puts the virtual digitizer behind the Pen and PenBed interfaces, so the same behaviour tests run
// without kernel devices. The bed hands out node numbers and owns the pens; each pen passes its
// calls on to its virtual device. Tests get references to pens, which stay valid only as long as
// the bed.
class EmulatedPen : public Pen {
public:
	EmulatedPen(virtual_hid::Hidraw device, int node) : device_(device), node_(node)
	{
		// hidraw keeps 63 unread reports and drops newer ones.
		device_.bounded_queue(true);
	}
	std::string path() const override { return "/dev/hidraw" + std::to_string(node_); }
	void inject(const Bytes &report) override { device_.inject(report); }
	void set_feature(uint8_t report_id, const Bytes &reply) override { device_.set_feature(report_id, reply); }
	// An id without a reply is refused.
	void refuse_feature(uint8_t) override {}
	void ignore_feature(uint8_t report_id) override { device_.ignore_feature(report_id); }
	std::vector<Bytes> feature_sets() const override { return device_.feature_sets(); }
	std::vector<Bytes> writes(size_t count, int timeout_ms) const override
	{
		return device_.writes(count, timeout_ms);
	}
	void unplug() override { device_.unplug(); }
	// Counts reads on the device as a whole, so the thread id is not used.
	long read_attempts(pid_t) const override { return device_.counters().reads; }

private:
	mutable virtual_hid::Hidraw device_;
	int node_;
};

class EmulatedBed : public PenBed {
public:
	const char *name() const override { return "emulator"; }
	Pen &pen(uint16_t vendor, uint16_t product) override
	{
		// Decoys draw from the same counter, so a decoy made first gets node 0 and the pen node 1.
		int node = next_++;
		pens_.emplace_back(bed_.hidraw(node, vendor, product), node);
		return pens_.back();
	}
	void decoy() override { bed_.hidraw(next_++, test_pen::decoy_ids.vendor, test_pen::decoy_ids.product); }
	std::string hiddev_pen() override
	{
		const char path[] = "/dev/usb/hiddev0";
		bed_.hiddev(path).set_fields({{.maxusage = 8, .report_id = 1, .value = 0, .usage_code = 0xFF000001}});
		return path;
	}
	int refused_errno() const override { return EPIPE; }
	int largest_write() const override { return 16384; }

private:
	virtual_hid::Bed bed_;
	int next_ = 0;
	// A deque keeps references to earlier pens valid when another is appended; a vector could move
	// them.
	std::deque<EmulatedPen> pens_;
};

} // namespace

// The kernel backend defines this same function, so a test program links just one of the two.
std::unique_ptr<PenBed> make_bed()
{
	return std::make_unique<EmulatedBed>();
}

} // namespace backend
