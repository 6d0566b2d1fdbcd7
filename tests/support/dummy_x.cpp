// Starts and stops a private Xorg with the dummy driver.
#include "dummy_x.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output_capture.h"
#include "restartable.h"

// Keeps an Xorg child process running for as long as a DummyX object lives. The constructor spawns
// the server, reads from a pipe the display number it picked, and puts that into display_ and the
// process-wide DISPLAY. The other methods run the xrandr tool through the shell against display_.
// The destructor ends and reaps the server, then restores DISPLAY.
extern char **environ;

namespace {

const char xorg_binary[] = "/usr/lib/xorg/Xorg";


// Collects bytes up to the newline that ends Xorg's -displayfd answer. The 10-second limit applies
// to each byte; a timeout or end of file returns what came so far, possibly "".
std::string read_display(int fd)
{
	std::string display;
	pollfd p = {fd, POLLIN, 0};
	while (poll_restarting(&p, 1, 10000) > 0) {
		char c;
		if (read_restarting(fd, &c, 1) != 1 || c == '\n')
			break;
		display += c;
	}
	return display;
}

} // namespace

bool DummyX::available()
{
	return access(xorg_binary, X_OK) == 0 && access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) == 0;
}

DummyX::DummyX()
{
	if (const char *d = getenv("DISPLAY"))
		saved_display_ = d;
	std::string conf = PENDISPLAY_DATA "/xorg-dummy.conf";

	int pipefd[2];
	if (pipe(pipefd) < 0)
		return;
	std::string fdarg = std::to_string(pipefd[1]);
	std::string log = dir_.path() + "/Xorg.log";
	std::string out = dir_.path() + "/stdout";
	const char *argv[] = {xorg_binary, "-noreset", "-nolisten", "tcp", "-config", conf.c_str(),
			      "-logfile", log.c_str(), "-displayfd", fdarg.c_str(), nullptr};

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// Follows the opening of descriptor 1, so errors land in the same file as stdout.
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	posix_spawn_file_actions_addclose(&actions, pipefd[0]);
	pid_t pid;
	int rc = posix_spawn(&pid, xorg_binary, &actions, nullptr, const_cast<char **>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	// With the parent's write end still open, a server that died would never show as end of file
	// in read_display.
	close(pipefd[1]);
	if (rc == 0) {
		pid_ = pid;
		display_ = ":" + read_display(pipefd[0]);
		setenv("DISPLAY", display_.c_str(), 1);
	}
	close(pipefd[0]);
}

DummyX::~DummyX()
{
	if (pid_ > 0) {
		kill(pid_, SIGTERM);
		waitpid_restarting(pid_, nullptr, 0);
	}
	if (saved_display_.empty())
		unsetenv("DISPLAY");
	else
		setenv("DISPLAY", saved_display_.c_str(), 1);
}

bool DummyX::xrandr(const std::string &args) const
{
	std::string command = "xrandr --display " + display_ + " " + args + " >/dev/null 2>&1";
	return system(command.c_str()) == 0;
}

bool DummyX::place(int output, const std::string &mode, int x, int y) const
{
	std::string name = "DUMMY" + std::to_string(output);
	// A mode must be attached to an output before --mode accepts it. place(1, "1024x768", 1920, 0)
	// adds the mode to DUMMY1, then sets it with --pos 1920x0.
	return xrandr("--addmode " + name + " " + mode) &&
	       xrandr("--output " + name + " --mode " + mode + " --pos " + std::to_string(x) + "x" + std::to_string(y));
}

std::string DummyX::listing() const
{
	std::string file = dir_.path() + "/listing";
	std::string command = "xrandr --display " + display_ + " > " + file + " 2>&1";
	if (system(command.c_str()) != 0)
		return {};
	return read_file(file);
}
