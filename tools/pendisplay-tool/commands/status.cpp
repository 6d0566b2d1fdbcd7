// pendisplay-tool status: attach and describe the node, the monitor and the device record.
#include "commands/status.h"

#include "cli/attach.h"
#include "cli/json.h"
#include "pen/monitor_choice.h"
#include "cli/output.h"
#include "pendisplay_diag.h"

namespace {

// An attach that fails ends the run with exit_no_device and no report. A missing monitor does not:
// the full record is still printed and only the exit code changes, to exit_no_monitor, so a caller
// can tell the two cases apart.
int run(const Options &o)
{
	if (!attach_or_explain(o.has("json")))
		return exit_no_device;
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	// This refers into info, so it is valid only as long as info is. The size comes from the
	// edges: left 1920 and right 3840 give a width of 1920.
	const MONITOR_BOUNDS &b = info.MonitorBounds;
	std::string node = attached_node();
	MonitorChoice choice = choose_monitor();
	// An empty text means the library has its geometry, so this string also serves as the
	// found/missing flag below.
	std::string missing = missing_monitor_reason(choice);
	FILE *out = tool_out();
	if (o.has("json")) {
		// Texts go through json_text, which adds the quotes itself, so their %s stands bare; that
		// also lets "problem" be a plain null. The arguments must keep the order of the format.
		fprintf(out,
			"{\"attached\": true, \"node\": %s, "
			"\"monitor\": {\"found\": %s, \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d, "
			"\"output\": %s, \"rule\": %s, \"problem\": %s}, "
			"\"device\": {\"manufacturer\": %s, \"productCode\": %s, \"version\": %s, \"model\": %s, "
			"\"bounds\": {\"left\": %d, \"top\": %d, \"right\": %d, \"bottom\": %d}, "
			"\"infoValue1\": %d, \"infoValue2\": %d}}\n",
			json_text(node).c_str(), missing.empty() ? "true" : "false", b.left, b.top, b.right - b.left,
			b.bottom - b.top, json_text(choice.chosen_output).c_str(), json_text(choice.rule).c_str(),
			missing.empty() ? "null" : json_text(missing).c_str(), json_text(info.manufacturer).c_str(),
			json_text(info.productCode).c_str(), json_text(info.version).c_str(),
			json_text(info.model).c_str(), b.left, b.top, b.right, b.bottom, info.infoValue1,
			info.infoValue2);
		return missing.empty() ? exit_done : exit_no_monitor;
	}
	fprintf(out, "attached:  %s\n", node.c_str());
	if (missing.empty()) {
		fprintf(out, "monitor:   %dx%d at +%d+%d on the desktop\n", b.right - b.left, b.bottom - b.top, b.left,
			b.top);
		// The choice comes from the tool's own run of xrandr, apart from the library's geometry,
		// so it can be empty even here.
		if (!choice.chosen_output.empty())
			fprintf(out, "output:    %s, %s\n", choice.chosen_output.c_str(), choice.rule.c_str());
	} else {
		fprintf(out, "monitor:   none: %s\n", missing.c_str());
	}
	fprintf(out, "device:    %s %s, model %s, version %s\n", info.manufacturer, info.productCode, info.model,
		info.version);
	fprintf(out, "bounds:    left %d, top %d, right %d, bottom %d\n", b.left, b.top, b.right, b.bottom);
	// The library writes the same two numbers into every record and gives
	// them no meaning of its own; say so rather than show them bare.
	fprintf(out, "values:    infoValue1 %d, infoValue2 %d (the same in every device record; no meaning of their own)\n",
		info.infoValue1, info.infoValue2);
	if (!missing.empty()) {
		fprintf(stderr, "pendisplay-tool: no monitor geometry: %s\n", missing.c_str());
		return exit_no_monitor;
	}
	return exit_done;
}

} // namespace

const CommandSpec status_command = {"status", run, "status [--json]", "  Attach and show the node, the monitor geometry (and the xrandr output it\n"
								      "  comes from) and the device record.",
				    {json_option}};
