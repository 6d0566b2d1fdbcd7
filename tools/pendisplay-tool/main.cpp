// pendisplay-tool: checks and watches a pen display through libpendisplay, as a host does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "commands/bridge.h"
#include "commands/calibrate.h"
#include "commands/config.h"
#include "commands/doctor.h"
#include "commands/draw.h"
#include "commands/log.h"
#include "commands/mode.h"
#include "commands/probe.h"
#include "commands/status.h"
#include "commands/watch.h"
#include "cli/command_line.h"
#include "cli/output.h"

namespace {

// The commands in the order the usage lists them.
const std::vector<const CommandSpec *> commands = {
	&status_command,
	&doctor_command,
	&watch_command,
	&log_command,
	&draw_command,
	&mode_command,
	&probe_command,
	&bridge_command,
	&config_command,
	&calibrate_command,
};

// Puts /dev/null on any of descriptors 0, 1 and 2 the tool was started
// without, so that no file the tool or the library opens lands there (a
// recording on 2 would take every warning). A closed standard output is
// still a failure to write it.
void occupy_standard_descriptors()
{
	for (int fd = 0; fd <= 2; fd++) {
		if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
			continue;
		// The lowest free descriptor, so this one.
		int null = open("/dev/null", O_RDWR);
		if (null >= 0 && null != fd)
			close(null);
		if (fd == STDOUT_FILENO)
			note_stdout_closed();
	}
}

} // namespace

int main(int argc, char **argv)
{
	occupy_standard_descriptors();
	// A closed pipe on standard output, or a recording past the file size
	// limit, is a write error the tool handles, not a silent death.
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
	Options o;
	int rc = parse_command_line(argc, argv, commands, o);
	if (rc >= 0)
		return finish_tool_out(rc);
	route_tool_output(o.verbose);
	for (const CommandSpec *c : commands)
		if (o.command == c->name)
			rc = c->run(o);
	rc = finish_tool_out(rc);
	// The reader thread runs until the process ends; leave without
	// destroying what it might still touch.
	_exit(rc);
}
