// pendisplay-tool mode: the pen/mouse mode command, and the selector byte it sent.
#include "commands/mode.h"

#include "common/attach.h"
#include "common/output.h"
#include "pendisplay.h"

namespace {

int run(const Options &o)
{
	if (o.args[0] != "0" && o.args[0] != "1") {
		fprintf(stderr, "mode: give 0 or 1\n");
		return exit_usage;
	}
	if (!attach_or_explain(false))
		return exit_no_device;
	int flag = o.args[0] == "1";
	std::string said = library_output_of([&] { SetPenMouse(flag); });
	bool sent = said.find("SendData2 size:8") != std::string::npos;
	// Which selector means pen and which mouse is the device's convention.
	fprintf(tool_out(), "mode %d: selector byte 0x%02x %s\n", flag, flag ? 0x67 : 0x64,
		sent ? "sent" : "NOT sent (the write failed)");
	return sent ? exit_done : exit_failed;
}

} // namespace

const CommandSpec mode_command = {"mode", run, "mode 0|1", "  Send the pen/mouse mode command and show the selector byte sent.", {}, 1, 1};
