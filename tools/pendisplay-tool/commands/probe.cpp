// pendisplay-tool probe: the library's feature-report probe, with the user's leave to write to the device.
#include "commands/probe.h"

#include "cli/attach.h"
#include "cli/output.h"
#include "pendisplay_diag.h"

namespace {

int run(const Options &o)
{
	if (!o.has("yes")) {
		fprintf(stderr, "probe writes feature report 9 and output report 1 to the device; "
				"run 'pendisplay-tool probe --yes' to go ahead\n");
		return exit_usage;
	}
	if (!attach_or_explain(false))
		return exit_no_device;
	std::string said = library_output_of([] { test(); });
	fputs(said.c_str(), tool_out());
	// The probe goes on after a failed step; its success lines tell which
	// steps went through (the failures are on standard error).
	int failed = 0;
	for (const char *done : {"ioctl HIDIOCSFEATURE returned:", "ioctl HIDIOCGFEATURE returned:", "write() wrote"})
		failed += said.find(done) == std::string::npos;
	if (failed) {
		fprintf(stderr, "probe: %d of 3 steps failed\n", failed);
		return exit_failed;
	}
	return exit_done;
}

} // namespace

const CommandSpec probe_command = {"probe", run, "probe --yes", "  Run the feature-report probe: it writes feature report 9 and an\n"
								"  output report to the device, so it wants --yes.",
				   {{"yes", ValueKind::none, nullptr, "go ahead with writes to the device"}}};
