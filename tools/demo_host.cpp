// Demo host: attaches the library to a virtual pen over a two-monitor X server and prints what it sees.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "dummy_x.h"
#include "pen_collector.h"
#include "pendisplay.h"
#include "virtual_digitizer.h"

namespace {

// The library prints progress lines on standard output; send them to
// standard error so the demo's own lines stand apart.
template <typename F> auto quietly(F &&f)
{
	fflush(stdout);
	int saved = dup(1);
	dup2(2, 1);
	auto result = f();
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	return result;
}

} // namespace

int main()
{
	if (!DummyX::available()) {
		fprintf(stderr, "Xorg with the dummy driver is missing: run scripts/install-deps.sh as root\n");
		return 1;
	}
	DummyX x;
	if (!x.running() || !x.place(1, "1920x1080", 1920, 0)) {
		fprintf(stderr, "could not start the dummy X server\n");
		return 1;
	}
	printf("X server %s: primary 1920x1080 at +0+0, pen display 1920x1080 at +1920+0\n", x.display().c_str());

	vdig::Bed bed;
	vdig::Hidraw pen = bed.hidraw(3, 0x2F52, 0x6621);
	printf("virtual digitizer at /dev/hidraw3 (2f52:6621)\n\n");

	int attached = quietly([] { return GetDeviceStatus(); });
	printf("GetDeviceStatus() = %d\n", attached);
	if (attached != 1)
		return 1;

	tagDEVICE_INFO info = {};
	quietly([&] { return GetDeviceInfo(&info); });
	printf("GetDeviceInfo: %s %s %s version %s, monitor (%d,%d)-(%d,%d)\n\n", info.manufacturer, info.productCode,
	       info.model, info.version, info.MonitorBounds.left, info.MonitorBounds.top, info.MonitorBounds.right,
	       info.MonitorBounds.bottom);

	PenCollector host("demo");
	quietly([&] { return RegisterEvents(host.record()); });

	// One stroke across the pen display: raw full scale is 21691 x 13563.
	const int samples = 12;
	for (int i = 0; i < samples; i++) {
		double t = double(i) / (samples - 1);
		auto x_raw = uint16_t(2000 + t * 17000);
		auto y_raw = uint16_t(6781 + 4000 * std::sin(t * 6.283));
		auto pressure = uint16_t(800 * std::sin(t * 3.1416));
		pen.inject(vdig::pen_report(x_raw, y_raw, pressure));
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	auto points = host.wait_for(samples);
	printf("%zu pen points delivered on the reader thread:\n", points.size());
	for (const ReceivedPoint &p : points)
		printf("  x=%4d y=%4d pressure=%3d\n", p.point.x, p.point.y, p.point.pressure);

	quietly([] { return SetPenMouse(1); });
	auto sent = pen.writes(1, 500);
	if (!sent.empty())
		printf("\nSetPenMouse(1) sent the mode report with selector 0x%02x\n", sent.back()[2]);
	return points.size() == samples ? 0 : 1;
}
