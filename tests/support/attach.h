// One attach as a test sees it: GetDeviceStatus's result, what it printed and how long it took.
#ifndef PENDISPLAY_TEST_ATTACH_H
#define PENDISPLAY_TEST_ATTACH_H

#include <chrono>

#include "output_capture.h"
#include "pendisplay.h"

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

#endif
