// pendisplay-tool mode: the pen/mouse mode command, and the selector byte it sent.
#include "commands/mode.h"

#include "pen/mode_notice.h"
#include "cli/attach.h"
#include "cli/output.h"
#include "pendisplay.h"

namespace {

// The library's flag for each mode, in the order of SetPenMouse's name:
// 0 pen, any other value mouse.
struct ModeName {
	const char *name;
	const char *number;
	int flag;
};
constexpr ModeName modes[] = {{"pen", "0", 0}, {"mouse", "1", 1}};

const ModeName *mode_named(const std::string &word)
{
	for (const ModeName &m : modes)
		if (word == m.name || word == m.number)
			return &m;
	return nullptr;
}

// Says what became of the notice to a bridge; false when a bridge listens
// and did not take it, so that the pen stays held back.
bool said_of(const ModeNoticeResult &told)
{
	switch (told.outcome) {
	case ModeNoticeResult::taken:
		fprintf(tool_out(), "mode: the bridge of this pen took the notice\n");
		return true;
	case ModeNoticeResult::no_bridge:
		fprintf(tool_out(), "mode: no bridge of this pen runs (%s)\n", told.words.c_str());
		return true;
	case ModeNoticeResult::not_sent:
		fprintf(tool_out(), "mode: no bridge could be told: %s\n", told.words.c_str());
		return true;
	case ModeNoticeResult::refused:
		fprintf(stderr, "mode: the bridge of this pen did not take the notice: %s\n", told.words.c_str());
		return false;
	default:
		// The virtual digitizer's node is a socket: no bridge is named for it.
		return true;
	}
}

int run(const Options &o)
{
	const ModeName *mode = mode_named(o.args[0]);
	if (!mode) {
		fprintf(stderr, "mode: give pen (or 0) or mouse (or 1), not '%s'\n", o.args[0].c_str());
		return exit_usage;
	}
	if (!attach_or_explain(false))
		return exit_no_device;
	std::string said = library_output_of([&] { SetPenMouse(mode->flag); });
	bool sent = said.find("SendData2 size:8") != std::string::npos;
	fprintf(tool_out(), "mode %s (%d): selector byte 0x%02x %s\n", mode->name, mode->flag, mode->flag ? 0x67 : 0x64,
		sent ? "sent" : "NOT sent (the write failed)");
	if (!sent)
		return exit_failed;
	// A bridge of this pen lets the kernel's nodes go in mouse mode.
	ModeNoticeResult told = tell_bridge_mode(attached_fd(), mode->flag);
	return said_of(told) ? exit_done : exit_failed;
}

} // namespace

const CommandSpec mode_command = {"mode", run, "mode pen|mouse", "  Send the pen/mouse mode command (pen is 0, mouse 1) and show the selector\n"
								 "  byte sent.",
				  {},
				  1,
				  1};
