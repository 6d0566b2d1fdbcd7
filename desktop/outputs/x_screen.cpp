// Follows the X screen through RandR, for the watch and the bridge alike; a lost server ends nothing.
#include "outputs/x_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Xlib calls this, then the exit handler below, instead of exit(): that
// would run the process's destructors under the library's reader thread.
int quiet_io_error(Display *) { return 0; }
// Runs inside the Xlib call that hit the error; because it returns, that call returns too and its
// caller must check for the loss.
void keep_running(Display *, void *screen) { static_cast<XScreen *>(screen)->mark_lost(); }

// Asks for no events and waits 0 ms: poll() reports hangup, error and a bad descriptor unasked, so
// data waiting to be read doesn't count.
bool hung_up(int fd)
{
	pollfd p = {fd, 0, 0};
	return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// The monitor's identity from the output's EDID property, which the
// server's driver sets from the monitor (the dummy driver sets none).
MonitorIdentity edid_identity(Display *display, RROutput output, Atom edid)
{
	MonitorIdentity identity;
	if (edid == None)
		return identity;
	unsigned char *bytes = nullptr;
	Atom type;
	int format;
	unsigned long count, after;
	// The length counts 32-bit units: 256 of them are 1024 bytes, ample for the 128 that
	// decode_edid() reads.
	if (XRRGetOutputProperty(display, output, edid, 0, 256, False, False, AnyPropertyType, &type, &format, &count,
				 &after, &bytes) != Success)
		return identity;
	// decode_edid() can fail on the second or third vendor letter with the earlier ones already
	// stored, so a partial identity is wiped.
	if (bytes && format == 8 && !decode_edid(bytes, count, identity))
		identity = {};
	if (bytes)
		XFree(bytes);
	return identity;
}

} // namespace

XScreen::~XScreen()
{
	// A lost connection is left alone: Xlib's recovery from it is not
	// sound with its locks.
	if (display_ && !lost_)
		XCloseDisplay(display_);
}

bool XScreen::open(const char *who)
{
	// Only the pointer is kept, and drop() prints it later: the string must outlive this object.
	who_ = who;
	const char *name = getenv("DISPLAY");
	if (!name || !*name)
		return false;
	display_ = XOpenDisplay(nullptr);
	if (!display_)
		return false;
	XSetIOErrorHandler(quiet_io_error);
	XSetIOErrorExitHandler(display_, keep_running, this);
	int error_base = 0;
	if (XRRQueryExtension(display_, &event_base_, &error_base))
		XRRSelectInput(display_, DefaultRootWindow(display_),
			       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
	else
		event_base_ = -1;
	// Sends the event selection now; left in Xlib's buffer, it would bring no events to a caller
	// sleeping on fd().
	XFlush(display_);
	width_ = DisplayWidth(display_, DefaultScreen(display_));
	height_ = DisplayHeight(display_, DefaultScreen(display_));
	return true;
}

int XScreen::fd() const
{
	return following() ? ConnectionNumber(display_) : -1;
}

// Events that Xlib read during another request no longer make fd() readable, so they have to be
// asked for here before sleeping on it.
bool XScreen::queued() const
{
	return following() && XEventsQueued(display_, QueuedAlready) > 0;
}

void XScreen::drop()
{
	lost_ = true;
	if (said_lost_)
		return;
	said_lost_ = true;
	fprintf(stderr, "%s: lost the X display; the monitor layout is no longer followed\n", who_);
}

bool XScreen::changed()
{
	// The loss may have struck in another call, such as outputs(); it is reported here, once.
	if (!display_ || lost_) {
		if (display_)
			drop();
		return false;
	}
	if (hung_up(ConnectionNumber(display_))) {
		drop();
		return false;
	}
	bool changed = false;
	while (!lost_ && XPending(display_)) {
		XEvent event;
		XNextEvent(display_, &event);
		// Without RandR events are still taken off the queue, but none counts as a change.
		if (event_base_ < 0)
			continue;
		// Refreshes the size Xlib caches, which DisplayWidth() and DisplayHeight() read below;
		// without it they would keep the old one.
		if (event.type == event_base_ + RRScreenChangeNotify)
			XRRUpdateConfiguration(&event);
		// Two event types: the screen change at the base, and RRNotify one above, which carries
		// both CRTC and output changes.
		if (event.type >= event_base_ && event.type <= event_base_ + RRNotify)
			changed = true;
	}
	if (lost_) {
		drop();
		return false;
	}
	width_ = DisplayWidth(display_, DefaultScreen(display_));
	height_ = DisplayHeight(display_, DefaultScreen(display_));
	return changed;
}

// Still gives the last known size after the connection is lost.
bool XScreen::size(int &width, int &height) const
{
	if (!display_)
		return false;
	width = width_;
	height = height_;
	return true;
}

std::vector<XOutput> XScreen::outputs() const
{
	std::vector<XOutput> list;
	if (!following() || event_base_ < 0)
		return list;
	XRRScreenResources *res = XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
	if (!res)
		return list;
	for (int i = 0; i < res->noutput; i++) {
		XRROutputInfo *info = XRRGetOutputInfo(display_, res, res->outputs[i]);
		if (!info)
			continue;
		XOutput o;
		o.name.assign(info->name, size_t(info->nameLen));
		o.connected = info->connection == RR_Connected;
		o.mm_width = int(info->mm_width);
		o.mm_height = int(info->mm_height);
		XRRCrtcInfo *crtc = info->crtc ? XRRGetCrtcInfo(display_, res, info->crtc) : nullptr;
		// Without a mode the rectangle stays empty, which output_problem() tells apart from an
		// output that is not connected.
		if (crtc && crtc->mode != None) {
			o.rect = {crtc->x, crtc->y, int(crtc->width), int(crtc->height)};
			// Masks off the reflection bits, so an output both turned 90 and mirrored still
			// compares equal to RR_Rotate_90.
			unsigned r = crtc->rotation & (RR_Rotate_0 | RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270);
			o.rotation = r == RR_Rotate_90 ? 90 : r == RR_Rotate_180 ? 180
						      : r == RR_Rotate_270       ? 270
										 : 0;
		}
		if (crtc)
			XRRFreeCrtcInfo(crtc);
		XRRFreeOutputInfo(info);
		list.push_back(o);
	}
	XRRFreeScreenResources(res);
	return list;
}

std::vector<ConnectedMonitor> XScreen::monitors() const
{
	std::vector<ConnectedMonitor> list;
	if (!following() || event_base_ < 0)
		return list;
	XRRScreenResources *res = XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
	if (!res)
		return list;
	// True creates no atom: where no client or driver has named the property this is None, and
	// each identity stays empty.
	Atom edid = XInternAtom(display_, RR_PROPERTY_RANDR_EDID, True);
	for (int i = 0; i < res->noutput; i++) {
		XRROutputInfo *info = XRRGetOutputInfo(display_, res, res->outputs[i]);
		if (!info)
			continue;
		if (info->connection == RR_Connected)
			list.push_back({std::string(info->name, size_t(info->nameLen)),
					edid_identity(display_, res->outputs[i], edid)});
		XRRFreeOutputInfo(info);
	}
	XRRFreeScreenResources(res);
	return list;
}
