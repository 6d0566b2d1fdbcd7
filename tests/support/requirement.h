// What a test needs from the machine: missing, it skips on a workstation and fails under CI.
#ifndef PENDISPLAY_TEST_REQUIREMENT_H
#define PENDISPLAY_TEST_REQUIREMENT_H

#include <gtest/gtest.h>

#include <cstdlib>

// A test that cannot reach what it checks must not pass in CI by skipping.
#define REQUIRE_OR_SKIP(condition, why)                                              \
	do {                                                                         \
		if (!(condition)) {                                                  \
			if (getenv("CI"))                                            \
				GTEST_FAIL() << why << " (required when CI is set)"; \
			GTEST_SKIP() << why;                                         \
		}                                                                    \
	} while (0)

#endif
