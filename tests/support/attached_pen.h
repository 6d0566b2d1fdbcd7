// A library attached to a virtual pen under a stub xrandr, configurable, for tests that need a device.
#ifndef PENDISPLAY_TEST_ATTACHED_PEN_H
#define PENDISPLAY_TEST_ATTACHED_PEN_H

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "attach.h"
#include "pen_collector.h"
#include "pendisplay_diag.h"
#include "stream_redirect.h"
#include "stub_xrandr.h"
#include "virtual_digitizer.h"

inline int current_fd()
{
	return __atomic_load_n(&fd, __ATOMIC_ACQUIRE);
}

// How an AttachedPen is set up; each field defaults to the common case, so a
// test names only what it changes: AttachedPen d({.node = 0, .xrandr = ""}).
struct PenOptions {
	int node = 3;
	uint16_t vendor = test_pen::vendor;
	uint16_t product = test_pen::product;
	// What the stub xrandr prints.
	std::string xrandr = test_pen::desktop;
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
