// The bridge's clock: milliseconds that only go forward, for its timeouts and retries.
#ifndef PENDISPLAY_TOOL_BRIDGE_CLOCK_H
#define PENDISPLAY_TOOL_BRIDGE_CLOCK_H

#include <time.h>

inline long now_ms()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

#endif
