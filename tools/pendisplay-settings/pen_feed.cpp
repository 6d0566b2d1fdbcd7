// The pen's points for the settings window: the library's listener, the hand-over to the window's thread.
#include "pen_feed.h"

#include "pen/attached_pen.h"
#include "pen/library_attach.h"
#include "pen/point_queue.h"
#include "pendisplay_diag.h"
#include "settings_window.h"

namespace {

// From the reader thread to the window's; it lives as long as the
// process, as the listener does.
PointQueue *points = nullptr;

void on_pen_point(tagPEN_POINT *point, const char *)
{
	points->push(*point);
}

// The first record a host pushes stays for good: it lives as long as the process.
tagLISTENER_GROUP listener = {on_pen_point, nullptr, "pendisplay-settings"};

} // namespace

bool attach_pen(PenIds &ids)
{
	if (!points)
		points = new PointQueue;
	appendListerner(&listener);
	if (attach_library() != 1)
		return false;
	read_attached_pen(ids);
	return true;
}

void feed_window(SettingsWindow *w)
{
	if (points)
		points->deliver(w, [w](const PEN_POINT &p) { w->pen_point(p); });
}
