// A library attached to a virtual pen under a stub xrandr, configurable, for tests that need a device.
#ifndef PENDISPLAY_TEST_ATTACHED_PEN_H
#define PENDISPLAY_TEST_ATTACHED_PEN_H

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "output_capture.h"
#include "pen_collector.h"
#include "pendisplay_diag.h"
#include "stream_redirect.h"
#include "stub_xrandr.h"
#include "virtual_digitizer.h"

constexpr char secondary_at_right[] =
	"HDMI-1 connected 1920x1080+1920+0 (normal left inverted right x axis y axis) 527mm x 296mm\n";

constexpr uint16_t pen_vendor = 0x2F52;
constexpr uint16_t pen_product = 0x6621;

// Attach output, result and duration of one GetDeviceStatus call.
struct Attach {
	int result;
	Captured output;
	double seconds;
};

inline Attach attach()
{
	Attach a;
	auto start = std::chrono::steady_clock::now();
	a.output = capture_output([&] { a.result = GetDeviceStatus(); });
	a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return a;
}

inline int current_fd()
{
	return __atomic_load_n(&fd, __ATOMIC_ACQUIRE);
}

// How an AttachedPen is set up; each field defaults to the common case, so a
// test names only what it changes: AttachedPen d({.node = 0, .xrandr = ""}).
struct PenOptions {
	int node = 3;
	uint16_t vendor = pen_vendor;
	uint16_t product = pen_product;
	// What the stub xrandr prints.
	std::string xrandr = secondary_at_right;
	// Runs on the declared device before the attach: feature replies, failures.
	std::function<void(virtual_hid::Hidraw &)> prepare = nullptr;
	// false keeps the reader thread from ever starting, so that the test
	// itself sees every input report.
	bool reader = true;
	// Registers a PenCollector under this name once attached.
	const char *listener = nullptr;
	// The library's lines go to /dev/null for as long as the fixture lives.
	bool silenced = false;
};

// Members are set up in the order declared: bed, stub, device, attach,
// silence; the listener last, in the constructor's body.
class AttachedPen {
public:
	explicit AttachedPen(const PenOptions &options = {})
		: xrandr(options.xrandr), pen(bed.hidraw(options.node, options.vendor, options.product)),
		  first(attach_with(options))
	{
		if (options.silenced)
			quiet.emplace();
		if (!options.listener)
			return;
		collector.emplace(options.listener);
		capture_output([&] { RegisterEvents(collector->record()); });
	}

	// Declared first, so destroyed last: the library keeps calling the
	// first record it was given, and the bed's teardown unplugs the pen
	// before the record goes away.
	std::optional<PenCollector> collector; // with options.listener
	virtual_hid::Bed bed;
	StubXrandr xrandr;
	virtual_hid::Hidraw pen;
	Attach first;
	std::optional<SilencedStdout> quiet;

private:
	Attach attach_with(const PenOptions &options)
	{
		if (options.prepare)
			options.prepare(pen);
		if (!options.reader)
			is_firStartupTimerInterupt();
		return attach();
	}
};

#endif
