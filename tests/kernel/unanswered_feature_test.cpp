// The feature probe against a device that never answers: the kernel gives up on each request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "kernel_devices.h"
#include "output_capture.h"
#include "pendisplay.h"
#include "pendisplay_diag.h"
#include "stub_xrandr.h"

// Attaches to a uhid pen that ignores its feature requests, then runs test() and checks both what
// it printed and what reached the pen. Each feature ioctl must report EIO, and the two-byte output
// report must still go out afterwards.
TEST(UnansweredFeature, EachRequestFailsWithEioAndTheWriteStillRuns)
{
	kdev::Bed bed;
	kdev::UhidDevice &pen = bed.hidraw(0x2F52, 0x6621);
	pen.ignore_feature(9);
	StubXrandr xrandr{""};
	ASSERT_EQ(capture_output([] { GetDeviceStatus(); }).out.find("DS_ATTACHED=" + pen.path()) != std::string::npos,
		  true);
	// The elapsed time is only shown when the next check fails; no limit is set on it.
	auto start = std::chrono::steady_clock::now();
	Captured out = capture_output([] { test(); });
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	std::string eio = strerror(EIO);
	EXPECT_EQ(out.err, "HIDIOCSFEATURE: " + eio + "\nHIDIOCGFEATURE: " + eio + "\n") << seconds << " s";
	EXPECT_EQ(out.out, "write() wrote 2 bytes\n");
	EXPECT_EQ(pen.feature_sets(), (std::vector<kdev::Bytes>{{0x09, 0xFF, 0xFF, 0xFF}}));
	EXPECT_EQ(pen.writes(1, 2000), (std::vector<kdev::Bytes>{{0x01, 0x77}}));
}
