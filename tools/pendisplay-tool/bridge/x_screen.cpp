// The bridge's view of the X screen: size, monitor millimetres, RandR screen changes.
#include "bridge/x_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Xlib's default answer to a lost connection is exit(), which would run the
// process's destructors under the library's reader thread.
int connection_lost(Display *)
{
	static const char text[] = "bridge: the X server went away\n";
	// The length leaves out the text's closing null. A failed write changes nothing, as the
	// process ends either way.
	ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
	(void)ignored;
	// Must not return: Xlib would then exit by itself.
	_exit(1);
}

} // namespace

XScreen::~XScreen()
{
	if (display_)
		XCloseDisplay(display_);
}

bool XScreen::open()
{
	display_ = XOpenDisplay(nullptr);
	if (!display_)
		return false;
	// The handler holds for the whole process, not for this display alone.
	XSetIOErrorHandler(connection_lost);
	int error_base;
	// event_base_ doubles as the sign that RandR is there: at -1 changed() reports nothing and
	// millimetres() leaves zeros.
	if (XRRQueryExtension(display_, &event_base_, &error_base))
		XRRSelectInput(display_, DefaultRootWindow(display_), RRScreenChangeNotifyMask);
	else
		event_base_ = -1;
	// Sends the selection now; a caller that only polls connection() would otherwise wait for
	// notices still unasked for in Xlib's buffer.
	XFlush(display_);
	return true;
}

int XScreen::connection() const
{
	return display_ ? ConnectionNumber(display_) : -1;
}

void XScreen::size(int &width, int &height) const
{
	// Needs an opened display. These are Xlib's stored figures, brought up to date by changed().
	width = DisplayWidth(display_, DefaultScreen(display_));
	height = DisplayHeight(display_, DefaultScreen(display_));
}

void XScreen::millimetres(Monitor &monitor) const
{
	// Zeros stand for unknown and remain on each early return or when no output matches.
	monitor.mm_width = monitor.mm_height = 0;
	if (!display_ || event_base_ < 0)
		return;
	// The Current variant returns what the server already knows, without the slow probing of the
	// outputs.
	XRRScreenResources *res = XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
	if (!res)
		return;
	// Stops at the first match with a width; one that reports 0 mm lets the search go on.
	for (int i = 0; i < res->ncrtc && !monitor.mm_width; i++) {
		XRRCrtcInfo *crtc = XRRGetCrtcInfo(display_, res, res->crtcs[i]);
		if (!crtc)
			continue;
		if (crtc->noutput > 0 && crtc->x == monitor.x && crtc->y == monitor.y &&
		    int(crtc->width) == monitor.width && int(crtc->height) == monitor.height) {
			XRROutputInfo *out = XRRGetOutputInfo(display_, res, crtc->outputs[0]);
			if (out) {
				monitor.mm_width = int(out->mm_width);
				monitor.mm_height = int(out->mm_height);
				XRRFreeOutputInfo(out);
			}
		}
		XRRFreeCrtcInfo(crtc);
	}
	XRRFreeScreenResources(res);
}

bool XScreen::queued() const
{
	// QueuedAlready only counts: it neither reads the connection nor flushes requests.
	return display_ && XEventsQueued(display_, QueuedAlready) > 0;
}

bool XScreen::changed()
{
	bool changed = false;
	// Drains everything, so several notices become one true. XPending() has found an event first,
	// so XNextEvent() does not block.
	while (XPending(display_)) {
		XEvent ev;
		XNextEvent(display_, &ev);
		if (event_base_ >= 0 && ev.type == event_base_ + RRScreenChangeNotify) {
			// Without this Xlib would keep the old size and size() would return it.
			XRRUpdateConfiguration(&ev);
			changed = true;
		}
	}
	return changed;
}
