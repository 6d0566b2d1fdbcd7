// GetDeviceInfo: identity texts and the monitor's bounds in desktop coordinates.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver_state.h"

namespace {

// Fills the host's record from the state the last attach left. With no descriptor published it
// returns 1 and leaves the record untouched; otherwise it writes fixed texts, the bounds and 0 as
// result. Each text copies only its own length and NUL, so later bytes of a field keep what the
// host had there.
template <size_t N> void put_text(char *field, const char (&text)[N])
{
	memcpy(field, text, N); // with its NUL, nothing after it
}

// Adds as unsigned so the sum wraps instead of overflowing a signed type: 2147483647 + 1 gives
// -2147483648.
int32_t wrap_sum(long a, long b)
{
	return int32_t(uint32_t(a) + uint32_t(b));
}

} // namespace

int fill_device_info(tagDEVICE_INFO *info)
{
	int current = load_fd();
	printf("+++++GetdevInfo fd=%d %d\n", current, 1);
	if (current == -1)
		return 1;

	put_text(info->manufacturer, "MIRELDOX");
	put_text(info->productCode, "5847");
	put_text(info->version, "0.1");
	long x = load_geometry(globel_primary_x);
	long y = load_geometry(globel_primary_y);
	MONITOR_BOUNDS &b = info->MonitorBounds;
	b.left = int32_t(x);
	b.top = int32_t(y);
	b.right = wrap_sum(x, load_geometry(globel_expand_with));
	b.bottom = wrap_sum(y, load_geometry(globel_expand_height));
	info->infoValue1 = 2048;
	info->infoValue2 = 1;
	put_text(info->model, "T350_QKRA2270");

	printf("sizeof(int)=%d,sizeof(long)=%d,devInfo->MonitorBounds.left = %d,devInfo->MonitorBounds.top = %d,devInfo->MonitorBounds.right = %d ,devInfo->MonitorBounds.bottom = %d\n",
	       int(sizeof(int)), int(sizeof(long)), b.left, b.top, b.right, b.bottom);
	return 0;
}
