// simulate_mouse: writes one relative pointer motion to an input-event device.
#include <linux/input.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

void emit(int event_fd, input_event &ev, unsigned short type, unsigned short code, int value)
{
	ev.type = type;
	ev.code = code;
	ev.value = value;
	if (write(event_fd, &ev, sizeof ev) < 0) {
		// Failures are silent; the next record is still attempted.
	}
}

} // namespace

void simulate_mouse(int event_fd, int rel_x, int rel_y)
{
	input_event ev = {};
	timeval now;
	gettimeofday(&now, nullptr);
	ev.input_event_sec = now.tv_sec;
	ev.input_event_usec = now.tv_usec;

	emit(event_fd, ev, EV_REL, REL_X, rel_x);
	emit(event_fd, ev, EV_REL, REL_Y, rel_y);
	emit(event_fd, ev, EV_SYN, SYN_REPORT, 0);
}

void mouseMove(int, int, int)
{
}

void showButton()
{
}
