// The pen's profile follows its monitor under X: RandR's EDID property names it, the connector's file is taken over.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dummy_x.h"
#include "edid_block.h"
#include "output_capture.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// The dummy driver sets no EDID and xrandr --set changes only a property
// that is there, but a client may make one: as a driver would, from the
// monitor's block; an empty block takes it away.
bool set_edid(const std::string &display, const std::string &output, const std::vector<uint8_t> &edid)
{
	Display *d = XOpenDisplay(display.c_str());
	if (!d)
		return false;
	bool found = false;
	XRRScreenResources *res = XRRGetScreenResources(d, DefaultRootWindow(d));
	Atom property = XInternAtom(d, RR_PROPERTY_RANDR_EDID, False);
	for (int i = 0; res && i < res->noutput; i++) {
		XRROutputInfo *info = XRRGetOutputInfo(d, res, res->outputs[i]);
		if (info && output == std::string(info->name, size_t(info->nameLen))) {
			found = true;
			if (edid.empty())
				XRRDeleteOutputProperty(d, res->outputs[i], property);
			else
				XRRChangeOutputProperty(d, res->outputs[i], property, XA_INTEGER, 8, PropModeReplace,
							edid.data(), int(edid.size()));
		}
		if (info)
			XRRFreeOutputInfo(info);
	}
	if (res)
		XRRFreeScreenResources(res);
	XSync(d, False);
	XCloseDisplay(d);
	return found;
}

const std::vector<uint8_t> ultrafine = edid_block({"GSM", 0x5b09, 0x1e240, "LG ULTRAFINE", nullptr});
const std::vector<uint8_t> other = edid_block({"DEL", 0xa0c3, 7, "DELL U2720Q", nullptr});

class MonitorProfile : public ::testing::Test {
protected:
	void SetUp() override
	{
		REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver is not installed");
		ASSERT_TRUE(x_.running());
		// The library takes the first connected output that is not the
		// primary: DUMMY1, right of DUMMY0.
		ASSERT_TRUE(x_.place(1, "1920x1080", 1920, 0)) << x_.listing();
		ASSERT_TRUE(set_edid(x_.display(), "DUMMY0", other));
		ASSERT_TRUE(set_edid(x_.display(), "DUMMY1", ultrafine));
		ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
	}
	ProcessRun run(const std::vector<std::string> &args) { return tool(args, pen_); }
	std::string file(const std::string &name) const { return folder_ + "/" + name; }
	bool exists(const std::string &name) const { return access(file(name).c_str(), F_OK) == 0; }

	DummyX x_;
	TempDir config_;
	std::string folder_ = config_.path() + "/pendisplay";
	Settings pen_ = {{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"XDG_CONFIG_HOME", config_.path()}};
	const std::string old_name_ = "2f52:6621@DUMMY1.conf";
	const std::string monitor_name_ = "2f52:6621@monitor-GSM-LG_ULTRAFINE-0001E240.conf";
};

} // namespace

// config get and doctor read the connector's file and say it is to be
// taken over; config set takes it over, once; the cable moved to DUMMY2,
// the same profile is found there.
TEST_F(MonitorProfile, FollowsTheMonitorFromConnectorToConnector)
{
	write_file(file(old_name_), "# mine\nrotation = left\n");
	ProcessRun get = run({"config", "get", "rotation"});
	ASSERT_EQ(get.status, 0) << get.err;
	EXPECT_EQ(get.out, "left\n");
	EXPECT_NE(get.err.find("config: profile " + file(old_name_) + " is taken over as " + file(monitor_name_)),
		  std::string::npos)
		<< get.err;
	ProcessRun doctor = run({"doctor"});
	EXPECT_NE(doctor.out.find("profile:       " + file(old_name_) + "\n  key:         rotation = left\n"),
		  std::string::npos)
		<< doctor.out;
	EXPECT_NE(doctor.out.find("  for:         GSM LG ULTRAFINE 0001E240 on DUMMY1\n  taken over:  as " +
				  file(monitor_name_)),
		  std::string::npos)
		<< doctor.out;
	EXPECT_TRUE(exists(old_name_)) << "get and doctor only read";
	EXPECT_FALSE(exists(monitor_name_));

	ProcessRun set = run({"config", "set", "pressure-curve", "0.25 0 0.75 1"});
	ASSERT_EQ(set.status, 0) << set.err;
	EXPECT_EQ(lines_of(set.err, "config: profile " + file(monitor_name_) + " taken over from " + file(old_name_)), 1u)
		<< set.err;
	EXPECT_EQ(set.out, file(monitor_name_) + ": pressure-curve = 0.25 0 0.75 1\n");
	EXPECT_FALSE(exists(old_name_));
	EXPECT_EQ(read_file(file(monitor_name_)), "# mine\nrotation = left\npressure-curve = 0.25 0 0.75 1\n");
	ProcessRun again = run({"config", "set", "rotation", "right"});
	EXPECT_EQ(again.err.find("taken over"), std::string::npos) << again.err;

	// The cable moved: DUMMY1 dark and without its monitor, DUMMY2 there.
	ASSERT_TRUE(set_edid(x_.display(), "DUMMY1", {}));
	ASSERT_TRUE(x_.xrandr("--output DUMMY1 --off"));
	ASSERT_TRUE(x_.place(2, "1920x1080", 1920, 0)) << x_.listing();
	ASSERT_TRUE(set_edid(x_.display(), "DUMMY2", ultrafine));
	ProcessRun list = run({"config", "list"});
	ASSERT_EQ(list.status, 0) << list.err;
	EXPECT_NE(list.out.find("profile: " + file(monitor_name_) + "\nmonitor: GSM LG ULTRAFINE 0001E240 on DUMMY2\n"),
		  std::string::npos)
		<< list.out << list.err;
	EXPECT_NE(list.out.find("rotation = right\n"), std::string::npos) << list.out;
	EXPECT_NE(list.out.find("pressure-curve = 0.25 0 0.75 1\n"), std::string::npos) << list.out;
}

// Two monitors alike, each connected: the connector names each file.
// Without an EDID too. A monitor's file already there is never replaced
// by the connector's, which the bridge leaves as it is.
TEST_F(MonitorProfile, TheConnectorNamesWhatTheMonitorCannot)
{
	ASSERT_TRUE(set_edid(x_.display(), "DUMMY0", ultrafine));
	ProcessRun alike = run({"config", "list"});
	EXPECT_NE(alike.out.find("profile: " + file(old_name_) +
				 " (no file yet)\nmonitor: DUMMY1 (the monitor on DUMMY0 has the same identity)\n"),
		  std::string::npos)
		<< alike.out << alike.err;
	ASSERT_TRUE(set_edid(x_.display(), "DUMMY1", {}));
	ProcessRun none = run({"config", "list"});
	EXPECT_NE(none.out.find("monitor: DUMMY1 (no EDID)\n"), std::string::npos) << none.out;

	ASSERT_TRUE(set_edid(x_.display(), "DUMMY0", other));
	ASSERT_TRUE(set_edid(x_.display(), "DUMMY1", ultrafine));
	write_file(file(old_name_), "rotation = left\n");
	write_file(file(monitor_name_), "rotation = inverted\n");
	ProcessRun bridge = run({"bridge"});
	EXPECT_NE(bridge.err.find("bridge: profile " + file(monitor_name_) + ": applied rotation"), std::string::npos)
		<< bridge.err;
	EXPECT_EQ(bridge.err.find("taken over"), std::string::npos) << bridge.err;
	EXPECT_EQ(read_file(file(old_name_)), "rotation = left\n");
	EXPECT_EQ(read_file(file(monitor_name_)), "rotation = inverted\n");
}

// The bridge applies the profile: it takes the connector's file over, once.
TEST_F(MonitorProfile, TheBridgeTakesTheConnectorsFileOver)
{
	write_file(file(old_name_), "rotation = left\n");
	ProcessRun bridge = run({"bridge"});
	EXPECT_EQ(lines_of(bridge.err, "bridge: profile " + file(monitor_name_) + " taken over from " + file(old_name_)),
		  1u)
		<< bridge.err;
	EXPECT_NE(bridge.err.find("bridge: profile " + file(monitor_name_) + ": applied rotation"), std::string::npos)
		<< bridge.err;
	EXPECT_FALSE(exists(old_name_));
	EXPECT_EQ(read_file(file(monitor_name_)), "rotation = left\n");
}
