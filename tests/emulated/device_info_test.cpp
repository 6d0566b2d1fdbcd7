// GetDeviceInfo: identity texts, the two integers and the monitor bounds, nothing else touched.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "attached_pen.h"

namespace {

// Neither zero nor a character of the texts, so a byte the library cleared or wrote can be told
// from one it left alone.
constexpr unsigned char marker = 0xA5;

tagDEVICE_INFO marked()
{
	tagDEVICE_INFO info;
	memset(&info, marker, sizeof info);
	return info;
}

// Checks offsets from the start of the record, including from and excluding to, so gaps inside the
// text fields can be tested too.
bool marked_between(const tagDEVICE_INFO &info, size_t from, size_t to)
{
	auto *bytes = reinterpret_cast<const unsigned char *>(&info);
	for (size_t i = from; i < to; i++)
		if (bytes[i] != marker)
			return false;
	return true;
}

} // namespace

TEST(GetDeviceInfo, WithoutADeviceTouchesNothing)
{
	tagDEVICE_INFO info = marked();
	int result;
	Captured out = capture_output([&] { result = GetDeviceInfo(&info); });
	EXPECT_EQ(result, 1);
	EXPECT_EQ(out.out, "+++++GetdevInfo fd=-1 1\n");
	// Without a device the result is 1 and the record holds whatever the caller had in it.
	EXPECT_TRUE(marked_between(info, 0, sizeof info));
}

TEST(GetDeviceInfo, FillsTheRecordForTheAttachedMonitor)
{
	AttachedPen device;
	tagDEVICE_INFO info = marked();
	int result;
	Captured out = capture_output([&] { result = GetDeviceInfo(&info); });
	EXPECT_EQ(result, 0);
	EXPECT_EQ(out.out, "+++++GetdevInfo fd=" + std::to_string(current_fd()) +
				   " 1\nsizeof(int)=4,sizeof(long)=8,devInfo->MonitorBounds.left = 1920,"
				   "devInfo->MonitorBounds.top = 0,devInfo->MonitorBounds.right = 3840 ,"
				   "devInfo->MonitorBounds.bottom = 1080\n");

	// The lengths include the terminating NUL: eight letters make 9 bytes.
	EXPECT_EQ(memcmp(info.manufacturer, "MIRELDOX", 9), 0);
	EXPECT_EQ(memcmp(info.productCode, "5847", 5), 0);
	EXPECT_EQ(memcmp(info.version, "0.1", 4), 0);
	EXPECT_EQ(memcmp(info.model, "T350_QKRA2270", 14), 0);
	EXPECT_EQ(info.MonitorBounds.left, 1920);
	EXPECT_EQ(info.MonitorBounds.top, 0);
	EXPECT_EQ(info.MonitorBounds.right, 3840);
	EXPECT_EQ(info.MonitorBounds.bottom, 1080);
	EXPECT_EQ(info.infoValue1, 2048);
	EXPECT_EQ(info.infoValue2, 1);
	// Texts are not padded: the product code fills offsets 40 to 44 and the version 60 to 63. The
	// bytes behind each text keep the caller's values.
	EXPECT_TRUE(marked_between(info, 9, 40));
	EXPECT_TRUE(marked_between(info, 45, 60));
	EXPECT_TRUE(marked_between(info, 64, 72));
	EXPECT_TRUE(marked_between(info, 110, sizeof info));

	tagDEVICE_INFO again = marked();
	capture_output([&] { GetDeviceInfo(&again); });
	EXPECT_EQ(memcmp(&info, &again, sizeof info), 0);
}

TEST(GetDeviceInfo, BoundsFollowTheGeometry)
{
	struct Row {
		const char *listing;
		MONITOR_BOUNDS expected;
	};
	// Right is left plus width and bottom is top plus height: the rotated screen gives 0 + 1080
	// and 1080 + 1920 = 3000. In the last row INT_MAX + 10 wraps to INT_MIN + 9.
	const Row rows[] = {
		{"", {0, 0, 0, 0}},
		{"DP-1 connected 1080x1920+0+1080 left (normal) 0mm x 0mm\n", {0, 1080, 1080, 3000}},
		// The sums wrap in 32 bits.
		{"DP-1 connected 10x20+2147483647+2147483640 (normal)\n",
		 {INT_MAX, 2147483640, INT_MIN + 9, INT_MIN + 12}},
	};
	for (const Row &row : rows) {
		// A new attach for each row, because the geometry is read then and GetDeviceInfo just
		// reports it.
		AttachedPen device({.node = 0, .xrandr = row.listing});
		tagDEVICE_INFO info = marked();
		capture_output([&] { GetDeviceInfo(&info); });
		EXPECT_EQ(info.MonitorBounds.left, row.expected.left) << row.listing;
		EXPECT_EQ(info.MonitorBounds.top, row.expected.top) << row.listing;
		EXPECT_EQ(info.MonitorBounds.right, row.expected.right) << row.listing;
		EXPECT_EQ(info.MonitorBounds.bottom, row.expected.bottom) << row.listing;
	}
}
