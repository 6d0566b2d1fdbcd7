// The bridge begun again by exec once the pen is gone: its arguments from /proc, the tablet's descriptor through the exec.
#include "bridge/restart.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/uinput.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/stop_signals.h"

namespace {

const char carried_variable[] = "PENDISPLAY_BRIDGE_TABLET";

// The arguments this image was started with, as the kernel kept them.
std::vector<std::string> own_arguments()
{
	std::ifstream in("/proc/self/cmdline", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<std::string> args;
	for (size_t at = 0; at < all.size();) {
		size_t end = all.find('\0', at);
		if (end == std::string::npos)
			end = all.size();
		args.push_back(all.substr(at, end - at));
		at = end + 1;
	}
	return args;
}

std::string describe(const CarriedTablet &t)
{
	const TabletAxes &a = t.axes;
	char text[160];
	snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %u %u %ld", t.fd, a.screen_width, a.screen_height, a.x_max,
		 a.y_max, a.x_resolution, a.y_resolution, a.pressure_max, unsigned(t.vendor), unsigned(t.product),
		 t.points);
	return text;
}

} // namespace

void restart_without_reader(const CarriedTablet &tablet, std::string &error)
{
	std::vector<std::string> args = own_arguments();
	if (args.empty()) {
		error = "cannot read /proc/self/cmdline";
		return;
	}
	// A stop signal from here on stays pending through the exec, and the new
	// image's handler takes it; one that came before is seen here.
	sigset_t set = stop_signal_set(), was;
	sigprocmask(SIG_BLOCK, &set, &was);
	if (stop_requested()) {
		sigprocmask(SIG_SETMASK, &was, nullptr);
		error = "stopping";
		return;
	}
	// No tablet (a session switched away removed it): only the points go.
	int flags = tablet.fd < 0 ? 0 : fcntl(tablet.fd, F_GETFD);
	if (flags < 0 || (tablet.fd >= 0 && fcntl(tablet.fd, F_SETFD, flags & ~FD_CLOEXEC) < 0)) {
		sigprocmask(SIG_SETMASK, &was, nullptr);
		error = std::string("cannot keep the tablet's descriptor: ") + strerror(errno);
		return;
	}
	// Whatever else is open (the X connection, udev's, the compositor's, a
	// descriptor some library left inheritable) ends with this image.
	if (tablet.fd < 0) {
		close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
	} else {
		close_range(3, unsigned(tablet.fd) - 1, CLOSE_RANGE_CLOEXEC);
		close_range(unsigned(tablet.fd) + 1, ~0U, CLOSE_RANGE_CLOEXEC);
	}
	setenv(carried_variable, describe(tablet).c_str(), 1);
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	fflush(stdout);
	fflush(stderr);
	execv("/proc/self/exe", argv.data());
	error = std::string("cannot execute /proc/self/exe: ") + strerror(errno);
	unsetenv(carried_variable);
	if (tablet.fd >= 0)
		fcntl(tablet.fd, F_SETFD, flags);
	sigprocmask(SIG_SETMASK, &was, nullptr);
}

std::optional<CarriedTablet> carried_tablet()
{
	const char *text = getenv(carried_variable);
	if (!text)
		return std::nullopt;
	CarriedTablet t;
	TabletAxes &a = t.axes;
	unsigned vendor, product;
	int n = sscanf(text, "%d %d %d %d %d %d %d %d %u %u %ld", &t.fd, &a.screen_width, &a.screen_height, &a.x_max,
		       &a.y_max, &a.x_resolution, &a.y_resolution, &a.pressure_max, &vendor, &product, &t.points);
	unsetenv(carried_variable);
	if (n != 11 || (t.fd < 3 && t.fd != -1) || vendor > 0xffff || product > 0xffff)
		return std::nullopt;
	t.vendor = uint16_t(vendor);
	t.product = uint16_t(product);
	if (t.fd < 0)
		return t;
	// Only a uinput device of this process's own making has a sysfs name.
	char name[64];
	if (ioctl(t.fd, UI_GET_SYSNAME(sizeof name), name) < 0)
		return std::nullopt;
	fcntl(t.fd, F_SETFD, FD_CLOEXEC);
	return t;
}
