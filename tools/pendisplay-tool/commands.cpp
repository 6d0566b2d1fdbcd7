// pendisplay-tool watch, log, draw, mode and probe.
#include "pendisplay_diag.h"
#include "tool.h"

int command_watch(const Options &o)
{
	if (!attach_or_explain(false))
		return 1;
	WatchResult r = watch_points(o, true, false, false);
	print_summary(r.points);
	if (!o.record.empty())
		fprintf(tool_out(), "recorded %ld raw reports to %s\n", r.raw_reports, o.record.c_str());
	return 0;
}

int command_log(const Options &o)
{
	if (!attach_or_explain(false))
		return 1;
	WatchResult r = watch_points(o, true, true, false);
	print_summary(r.points);
	fprintf(tool_out(), "appended %zu lines to %s/so.log\n", r.points.size(), pPath);
	return 0;
}

int command_draw(const Options &o)
{
	if (o.out.empty()) {
		fprintf(stderr, "draw: --out FILE.png is required\n");
		return 2;
	}
	if (!attach_or_explain(false))
		return 1;
	tagDEVICE_INFO info = {};
	GetDeviceInfo(&info);
	WatchResult r = watch_points(o, true, false, true);
	print_summary(r.points);
	if (!render_png(o.out, r.points, info.MonitorBounds)) {
		fprintf(stderr, "draw: cannot write %s\n", o.out.c_str());
		return 1;
	}
	fprintf(tool_out(), "wrote %s\n", o.out.c_str());
	return 0;
}

int command_mode(const Options &o)
{
	if (o.args.size() != 1 || (o.args[0] != "0" && o.args[0] != "1")) {
		fprintf(stderr, "mode: give 0 or 1\n");
		return 2;
	}
	if (!attach_or_explain(false))
		return 1;
	int flag = o.args[0] == "1";
	std::string said = library_output_of([&] { SetPenMouse(flag); });
	bool sent = said.find("SendData2 size:8") != std::string::npos;
	// Which selector means pen and which mouse is the device's convention.
	fprintf(tool_out(), "mode %d: selector byte 0x%02x %s\n", flag, flag ? 0x67 : 0x64,
		sent ? "sent" : "NOT sent (the write failed)");
	return sent ? 0 : 1;
}

int command_probe(const Options &o)
{
	if (!o.yes) {
		fprintf(stderr, "probe writes feature report 9 and output report 1 to the device; "
				"run 'pendisplay-tool probe --yes' to go ahead\n");
		return 2;
	}
	if (!attach_or_explain(false))
		return 1;
	std::string said = library_output_of([] { test(); });
	fputs(said.c_str(), tool_out());
	return 0;
}
