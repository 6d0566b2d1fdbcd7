// A host that dlcloses the library after an attach: the reader keeps running in mapped code.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "output_capture.h"
#include "pendisplay.h"
#include "stub_xrandr.h"
#include "virtual_digitizer.h"

namespace {

std::atomic<int> pressure_seen{-1};

void on_point(tagPEN_POINT *point, const char *)
{
	pressure_seen = point->pressure;
}

} // namespace

// LeakSanitizer's exit-time tracer faults walking a process whose library
// was dlclosed (it stays mapped, but is unloaded for the loader); this test
// is about the reader surviving, not about leaks.
extern "C" int __lsan_is_turned_off()
{
	return 1;
}

TEST(Unload, TheReaderOutlivesADlclose)
{
	virtual_hid::Bed bed;
	StubXrandr xrandr(test_pen::desktop);
	virtual_hid::Hidraw pen = bed.hidraw(3, test_pen::vendor, test_pen::product);

	void *lib = dlopen(PENDISPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	auto attach = reinterpret_cast<int (*)()>(dlsym(lib, "GetDeviceStatus"));
	auto subscribe = reinterpret_cast<int (*)(tagLISTENER_GROUP *)>(dlsym(lib, "RegisterEvents"));
	ASSERT_TRUE(attach && subscribe);
	static tagLISTENER_GROUP record = {on_point, nullptr, "host"};
	capture_output([&] {
		ASSERT_EQ(attach(), 1);
		ASSERT_EQ(subscribe(&record), 0);
	});
	ASSERT_EQ(dlclose(lib), 0);
	EXPECT_NE(dlopen(PENDISPLAY_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "unmapped";

	// A reader in unmapped code would have crashed the process by now.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	pen.inject(test_pen::report(1, 1, 42));
	for (int i = 0; i < 400 && pressure_seen.load() != 42; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_EQ(pressure_seen.load(), 42);
}
