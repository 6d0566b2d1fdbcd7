// pendisplay-settings' window follows what runs: the pen unplugged and back, the profile edited elsewhere, a bridge coming and going.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSocketNotifier>
#include <QTest>

#include <memory>

#include "dummy_x.h"
#include "output_capture.h"
#include "pen_feed.h"
#include "process_run.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "requirement.h"
#include "settings_window.h"
#include "settle.h"
#include "stand_in_bridge.h"
#include "temp_dir.h"
#include "test_pen.h"
#include "virtual_digitizer.h"

namespace {

// The tests run the settings window on a dummy X server with an emulated pen and wait for its
// widgets to follow changes made outside it. The fixture sets up the environment before the
// application exists, a test opens the window with a chosen starting place, and then it polls the
// status text or a widget while Qt's events run. Test and window meet mainly through files: the
// plug file, the profile and the socket in the runtime folder.
const int monitor_left = 1920;

// The stand-in bridge, its connections taken as they come.
class ListeningBridge : public StandInBridge {
public:
	// The base is built before notice_, so fd() is already valid here; on destruction the notifier
	// goes first and stops watching before the base is torn down.
	explicit ListeningBridge(const std::string &path) : StandInBridge(path), notice_(fd(), QSocketNotifier::Read)
	{
		// No thread is involved: take() runs only while the test lets Qt's events run, as settle()
		// does.
		QObject::connect(&notice_, &QSocketNotifier::activated, [this] { take(); });
	}

private:
	QSocketNotifier notice_;
};

std::string text(QLabel *l)
{
	return l->text().toStdString();
}

// The window's environment: an X server with the pen's monitor, a profile
// folder and a runtime folder of the test's own, doctor's pen plugged in
// while the file plug exists.
class FollowingWindow : public testing::Test {
protected:
	void SetUp() override
	{
		REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
		x_ = std::make_unique<DummyX>();
		ASSERT_TRUE(x_->running());
		ASSERT_TRUE(x_->place(1, "1920x1080", monitor_left, 0));
		// XDG_RUNTIME_DIR has to be accessible to its owner alone.
		chmod(runtime_.path().c_str(), 0700);
		setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
		setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
		// The tests never create this folder, so the machine's own system-wide configuration
		// cannot change what the window reports.
		setenv("XDG_CONFIG_DIRS", (config_.path() + "/system").c_str(), 1);
		plug = config_.path() + "/plug";
		// Setting this affects only programs started from now on, such as the tool; the test
		// process itself is already loaded.
		setenv("LD_PRELOAD", PENDISPLAY_VIRTUAL_LIBRARY, 1);
		setenv("PENDISPLAY_VIRTUAL_NODE", "3", 1);
		setenv("PENDISPLAY_VIRTUAL_PLUG_ON", plug.c_str(), 1);
		setenv("QT_XCB_GL_INTEGRATION", "none", 1);
		setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
		// Comes last because the constructor connects to the X server and reads the Qt variables
		// set above.
		app_ = std::make_unique<QApplication>(argc_, argv_);
	}
	// The window goes before the application it lives in.
	void TearDown() override { w.reset(); }
	// A failed assertion here leaves only open(), not the test that called it.
	void open(const SettingsPlace &place)
	{
		w = std::make_unique<SettingsWindow>(place);
		feed_window(w.get());
		w->resize(900, 720);
		w->move(monitor_left + 40, 40);
		w->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
	}
	// Returns as soon as the words appear; a false result costs the full wait, 2000 rounds of 10
	// ms or about 20 seconds.
	bool says(const std::string &words)
	{
		return settle([&] { return text(w->status()).find(words) != std::string::npos; });
	}
	// Looks once without waiting, so call it after says() has seen the status arrive.
	bool all_in_place() const { return text(w->status()).find("Everything needed is in place") != std::string::npos; }
	std::string sockets() const { return runtime_.path() + "/pendisplay"; }

	std::string plug;
	virtual_hid::Bed bed;
	std::unique_ptr<SettingsWindow> w;

private:
	// Members are destroyed in reverse order: the application closes before its X server stops,
	// and the folders go last.
	TempDir config_, runtime_;
	std::unique_ptr<DummyX> x_;
	int argc_ = 1;
	// The 19 characters and the terminating null fill the array exactly. QApplication keeps
	// referring to argc_ and argv_, so they are declared before app_ to outlive it.
	char name_[20] = "pendisplay-settings";
	char *argv_[2] = {name_, nullptr};
	std::unique_ptr<QApplication> app_;
};

} // namespace

TEST_F(FollowingWindow, SaysWhatRunsAndFollowsThePenTheProfileAndTheBridge)
{
	write_file(plug, "");
	auto pen = std::make_unique<virtual_hid::Hidraw>(bed.hidraw(3, test_pen::vendor, test_pen::product));
	PenIds ids;
	ASSERT_TRUE(attach_pen(ids));
	std::string path = profile::pen_file(ids, "settings test");
	open({path, PENDISPLAY_TOOL, ids.pressure_max, "", true, ids});
	ASSERT_TRUE(says("attached at /dev/hidraw3")) << text(w->status());
	EXPECT_TRUE(says("No bridge runs")) << text(w->status());
	EXPECT_TRUE(says("Nothing starts the bridge at login")) << text(w->status());
	EXPECT_TRUE(says("systemctl --user enable --now pendisplay-bridge.service")) << text(w->status());
	EXPECT_FALSE(all_in_place()) << text(w->status());
	EXPECT_FALSE(w->bridge_switch()->isChecked());
	EXPECT_FALSE(w->model_chooser()->isEnabled()) << "the attached pen decides";

	// A bridge's socket appears, and goes.
	ASSERT_EQ(mkdir(sockets().c_str(), 0700), 0);
	{
		ListeningBridge bridge(sockets() + "/bridge-243:3");
		ASSERT_TRUE(bridge.listening());
		ASSERT_TRUE(says("The bridge runs (process " + std::to_string(getpid()) + ")")) << text(w->status());
		EXPECT_TRUE(settle([&] { return w->bridge_switch()->isChecked(); }));
		EXPECT_FALSE(all_in_place()) << "no uinput, nothing at login: " << text(w->status());
	}
	ASSERT_TRUE(says("No bridge runs")) << text(w->status());
	EXPECT_TRUE(settle([&] { return !w->bridge_switch()->isChecked(); }));

	// The profile edited from a terminal.
	ProcessRun set = run_process(PENDISPLAY_TOOL, {"config", "set", "rotation", "left"});
	ASSERT_EQ(set.status, 0) << set.out << set.err;
	ASSERT_TRUE(settle([&] { return w->rotation_chooser()->currentIndex() == 1; }));
	EXPECT_NE(text(w->profile_note()).find("Changed elsewhere"), std::string::npos) << text(w->profile_note());

	// Unplugged while open, then back.
	unlink(plug.c_str());
	pen->unplug();
	ASSERT_TRUE(says("No pen display is attached")) << text(w->status());
	EXPECT_TRUE(w->model_chooser()->isEnabled()) << "with no pen, the user may pick the model";
	EXPECT_EQ(w->profile_path(), path) << "still the unplugged pen's settings";
	write_file(plug, "");
	pen = std::make_unique<virtual_hid::Hidraw>(bed.hidraw(3, test_pen::vendor, test_pen::product));
	ASSERT_TRUE(says("attached at /dev/hidraw3")) << text(w->status());
	EXPECT_TRUE(settle([&] { return !w->model_chooser()->isEnabled(); })) << "the window holds the pen again";
	EXPECT_EQ(w->rotation_chooser()->currentIndex(), 1);
	EXPECT_FALSE(all_in_place()) << text(w->status());
}

// Started with no pen, the window edits nothing until the model is picked,
// then the profile that model's bridge reads; the switch, with no user
// manager on the bus, says what to do by hand.
TEST_F(FollowingWindow, WithoutAPenTheUserPicksTheModel)
{
	open({"", PENDISPLAY_TOOL, 0, "", false, {}});
	ASSERT_TRUE(says("No pen display is attached")) << text(w->status());
	EXPECT_FALSE(all_in_place());
	EXPECT_TRUE(w->model_chooser()->isEnabled());
	EXPECT_EQ(w->model_chooser()->currentData().toString(), QString());
	EXPECT_FALSE(w->rotation_chooser()->isEnabled()) << "nothing to edit yet";
	EXPECT_EQ(w->profile_path(), "");

	int second = w->model_chooser()->findData(QString("05af:0061"));
	ASSERT_GE(second, 0);
	w->model_chooser()->setCurrentIndex(second);
	// setCurrentIndex() does not emit activated, which Qt reserves for a user's choice, so the
	// test emits it itself.
	emit w->model_chooser()->activated(second);
	EXPECT_NE(w->profile_path().find("/pendisplay/05af:0061@"), std::string::npos) << w->profile_path();
	EXPECT_TRUE(w->rotation_chooser()->isEnabled());
	w->rotation_chooser()->setCurrentIndex(2);
	emit w->rotation_chooser()->activated(2);
	std::vector<profile::Problem> problems;
	EXPECT_EQ(profile::load(w->profile_path(), problems).rotation, profile::Rotation::inverted);

	QTest::mouseClick(w->bridge_switch(), Qt::LeftButton);
	// Compared without waiting: the note must be there once the click returns.
	EXPECT_EQ(text(w->bridge_note()),
		  "No systemd user manager answers on the session bus: add the line 'pendisplay-tool bridge &' to "
		  "~/.xprofile, or run it in a terminal now.");
	EXPECT_TRUE(settle([&] { return !w->bridge_switch()->isChecked(); })) << "it shows what runs, not the click";
}
