// The host records sit at the byte offsets the library reads and writes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "pendisplay.h"
#include "pendisplay_diag.h"

// Pins the record layouts at compile time, so a moved or resized field stops the build before a
// host can read wrong bytes. The offsets assume 8-byte pointers. The one runtime test then checks
// the driver's globals as they stand at load, so it needs a process where no attach has run.
static_assert(offsetof(tagLISTENER_GROUP, onPenPoint) == 0);
static_assert(offsetof(tagLISTENER_GROUP, reserved) == 8);
static_assert(offsetof(tagLISTENER_GROUP, userData) == 16);
static_assert(sizeof(tagLISTENER_GROUP) == 24);

static_assert(offsetof(tagPEN_POINT, x) == 0);
static_assert(offsetof(tagPEN_POINT, y) == 4);
static_assert(offsetof(tagPEN_POINT, pressure) == 8);
static_assert(sizeof(tagPEN_POINT) == 12);

static_assert(offsetof(tagDEVICE_INFO, manufacturer) == 0);
// The gaps bound the text fields: 40 bytes for manufacturer, 20 for productCode, at most 12 for
// version.
static_assert(offsetof(tagDEVICE_INFO, productCode) == 40);
static_assert(offsetof(tagDEVICE_INFO, version) == 60);
static_assert(offsetof(tagDEVICE_INFO, MonitorBounds) == 72);
static_assert(offsetof(tagDEVICE_INFO, MonitorBounds.left) == 72);
static_assert(offsetof(tagDEVICE_INFO, MonitorBounds.top) == 76);
static_assert(offsetof(tagDEVICE_INFO, MonitorBounds.right) == 80);
static_assert(offsetof(tagDEVICE_INFO, MonitorBounds.bottom) == 84);
static_assert(offsetof(tagDEVICE_INFO, infoValue1) == 88);
static_assert(offsetof(tagDEVICE_INFO, infoValue2) == 92);
static_assert(offsetof(tagDEVICE_INFO, model) == 96);
static_assert(sizeof(tagDEVICE_INFO) == 128);

static_assert(offsetof(ListenerRegistry, slots) == 0);
// The dlopen test relies on this offset when it reads the size as int number 2048.
static_assert(offsetof(ListenerRegistry, size) == 8192);

TEST(InitialDriverState, HoldsTheLoadValues)
{
	EXPECT_EQ(fd, -1);
	EXPECT_EQ(isPrimary, -2);
	EXPECT_EQ(is_firtStartupTimer, 1);
	EXPECT_EQ(ioctrl_fd, -1);
	EXPECT_EQ(limit, 10);
	EXPECT_EQ(fd_write, -1);
	EXPECT_EQ(fd_mouse, -1);
	EXPECT_EQ(globel_expand_with, 0);
	EXPECT_EQ(globel_expand_height, 0);
	EXPECT_EQ(globel_primary_x, 0);
	EXPECT_EQ(globel_primary_y, 0);
	EXPECT_STREQ(pPath, "");
	EXPECT_EQ(g_listerner_list.size, 0);
	// pthread_t is opaque, so its bytes are compared with a zeroed one.
	pthread_t zero = {};
	EXPECT_EQ(memcmp(&thread, &zero, sizeof zero), 0);
	// trylock makes a mutex that starts locked fail the test instead of hanging it.
	EXPECT_EQ(pthread_mutex_trylock(&Device_mutex), 0) << "Device_mutex starts unlocked";
	pthread_mutex_unlock(&Device_mutex);
}
