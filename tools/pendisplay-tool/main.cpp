// pendisplay-tool: checks and watches a pen display through libpendisplay, as a host does.
#include <csignal>
#include <unistd.h>

#include "bridge/command.h"
#include "commands/doctor.h"
#include "commands/draw.h"
#include "commands/log.h"
#include "commands/mode.h"
#include "commands/probe.h"
#include "commands/status.h"
#include "commands/watch.h"
#include "common/command_line.h"
#include "common/output.h"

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
};

} // namespace

int main(int argc, char **argv)
{
	// A closed pipe on standard output, or a recording past the file size
	// limit, is a write error the tool handles, not a silent death.
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
	Options o;
	int rc = parse_command_line(argc, argv, commands, o);
	if (rc >= 0)
		return finish_tool_out(rc);
	route_library_output(o.verbose);
	for (const CommandSpec *c : commands)
		if (o.command == c->name)
			rc = c->run(o);
	rc = finish_tool_out(rc);
	// The reader thread runs until the process ends; leave without
	// destroying what it might still touch.
	_exit(rc);
}
