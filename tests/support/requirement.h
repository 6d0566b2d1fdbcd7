// What a test needs from the machine: missing, the test fails and says what is missing.
#ifndef PENDISPLAY_TEST_REQUIREMENT_H
#define PENDISPLAY_TEST_REQUIREMENT_H

#include <gtest/gtest.h>

// A test that cannot reach what it checks must never pass by skipping, in CI
// or anywhere else: scripts/install-deps.sh installs what every test needs.
#define REQUIRE_OR_FAIL(condition, why)                                                             \
	do {                                                                                        \
		if (!(condition))                                                                   \
			GTEST_FAIL() << why << " (the test needs it; see scripts/install-deps.sh)"; \
	} while (0)

#endif
