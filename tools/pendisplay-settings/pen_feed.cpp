// The pen's points for the settings window: the library's listener, the hand-over to the window's thread.
#include "pen_feed.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <QMetaObject>

#include <atomic>

#include "common/attach.h"
#include "common/library_attach.h"
#include "pendisplay_diag.h"
#include "settings_window.h"

namespace {

std::atomic<SettingsWindow *> window{nullptr};

void on_pen_point(tagPEN_POINT *point, const char *)
{
	SettingsWindow *w = window.load(std::memory_order_acquire);
	if (!w)
		return;
	PEN_POINT p = *point;
	QMetaObject::invokeMethod(
		w, [w, p] { w->pen_point(p); }, Qt::QueuedConnection);
}

// The first record a host pushes stays for good: it lives as long as the process.
tagLISTENER_GROUP listener = {on_pen_point, nullptr, "pendisplay-settings"};

} // namespace

bool attach_pen(PenIds &ids)
{
	ids.vendor = pendisplay_accepted_devices[0].vendor;
	ids.product = pendisplay_accepted_devices[0].product;
	appendListerner(&listener);
	if (attach_library() != 1)
		return false;
	hidraw_devinfo info = {};
	if (ioctl(attached_fd(), HIDIOCGRAWINFO, &info) == 0) {
		ids.vendor = uint16_t(info.vendor);
		ids.product = uint16_t(info.product);
	}
	tagDEVICE_INFO record = {};
	GetDeviceInfo(&record);
	ids.pressure_max = record.infoValue1 - 1;
	return true;
}

void feed_window(SettingsWindow *w)
{
	window.store(w, std::memory_order_release);
}
