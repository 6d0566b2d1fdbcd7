// Which of the desktop's panel values are neutral, and where GNOME keeps the stylus's settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "compositors/panel_keys.h"
#include "temp_dir.h"

namespace {

TEST(GnomeStylusPath, TheDefaultToolOfTheTabletsIds)
{
	EXPECT_EQ(gnome_stylus_path(0x2f52, 0x6621), "/org/gnome/desktop/peripherals/stylus/default-2f52:6621/");
	EXPECT_EQ(gnome_stylus_path(0x05AF, 0x0061), "/org/gnome/desktop/peripherals/stylus/default-05af:0061/");
}

// A value at its neutral one leaves the profile's stage in place; any other,
// of another length included, is the user's and holds.
TEST(PanelValues, NeutralOnlyAtTheValueThatChangesNothing)
{
	using Check = bool (*)(const std::vector<double> &);
	struct Case {
		const char *what;
		Check check;
		std::vector<double> value;
		bool neutral;
	} cases[] = {
		{"GNOME's default curve", gnome_curve_neutral, {0, 0, 100, 100}, true},
		{"GNOME's soft tip", gnome_curve_neutral, {0, 50, 50, 100}, false},
		{"GNOME's firm tip", gnome_curve_neutral, {50, 0, 100, 50}, false},
		{"a curve of three numbers", gnome_curve_neutral, {0, 0, 100}, false},
		{"GNOME's default area", gnome_area_neutral, {0, 0, 0, 0}, true},
		{"GNOME's area, a fifth off the left", gnome_area_neutral, {0.2, 0, 0, 0}, false},
		{"GNOME's area, a hair off the bottom", gnome_area_neutral, {0, 0, 0, 0.001}, false},
		{"an empty area", gnome_area_neutral, {}, false},
		{"KWin's identity", kwin_matrix_neutral, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
		{"KWin's matrix, y halved", kwin_matrix_neutral, {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
		{"KWin's matrix, shifted", kwin_matrix_neutral, {1, 0, 0.1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
		{"libinput's six numbers", kwin_matrix_neutral, {1, 0, 0, 0, 1, 0}, false},
		{"KWin's whole output", kwin_area_neutral, {0, 0, 1, 1}, true},
		{"KWin's right half", kwin_area_neutral, {0.5, 0, 0.5, 1}, false},
		{"KWin's area, rounded within a millionth", kwin_area_neutral, {0, 0, 0.9999999, 1}, true},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.check(c.value), c.neutral) << c.what;
}

// Under a compositor whose panel the bridge does not know, the profile's
// stages apply, and nothing is said.
TEST(PanelOwners, NoneUnderAnotherCompositor)
{
	PanelOwners owners = panel_owners("sway", {"pendisplay pen", 0x2f52, 0x6621, "/dev/input/event9"});
	EXPECT_FALSE(owners.curve || owners.calibration || owners.rotation || owners.read);
	EXPECT_EQ(owners.words, "");
}


// A compositor of the test's own: its notices an eventfd the test writes.
class NoticingCompositor : public Compositor {
public:
	explicit NoticingCompositor(const char *name = "mutter") : name_(name), fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
	~NoticingCompositor() override { close(fd_); }
	const char *name() const override { return name_; }
	bool outputs(std::vector<CompositorOutput> &, std::string &) override { return true; }
	bool map_tablet(const TabletDevice &, const CompositorOutput &, std::string &) override { return true; }
	int fd() const override { return fd_; }
	bool changed() override
	{
		uint64_t n;
		return read(fd_, &n, sizeof n) == sizeof n;
	}
	void notice() const
	{
		uint64_t one = 1;
		ASSERT_EQ(write(fd_, &one, sizeof one), ssize_t(sizeof one));
	}

private:
	const char *name_;
	int fd_;
};

bool readable(int fd)
{
	pollfd p = {fd, POLLIN, 0};
	return poll(&p, 1, 0) == 1;
}

// As dconf and KConfig save: a new file renamed over the old.
void save(const std::string &path)
{
	std::string temporary = path + ".new";
	std::ofstream(temporary) << "saved\n";
	ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0) << path;
}

// The watch wakes on a save of dconf's database or of kcminputrc, in
// folders that come only after it started, and passes the compositor's
// own notices on; a file of another program wakes nobody's interest.
TEST(PanelWatch, WakesOnThePanelsSavesAndPassesTheCompositorsNoticesOn)
{
	TempDir home;
	std::string config = home.path() + "/config", runtime = home.path() + "/run";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	auto inner = std::make_unique<NoticingCompositor>();
	const NoticingCompositor &compositor = *inner;
	std::unique_ptr<Compositor> watch = watch_panel(std::move(inner));
	PanelWatch *panel = dynamic_cast<PanelWatch *>(watch.get());
	ASSERT_NE(panel, nullptr);
	EXPECT_STREQ(watch->name(), "mutter");
	EXPECT_FALSE(readable(watch->fd()));

	struct Step {
		const char *what;
		std::function<void()> act;
		bool saved;
	} steps[] = {
		{"the configuration folder made", [&] { ASSERT_EQ(mkdir(config.c_str(), 0700), 0); }, true},
		{"dconf's folder made", [&] { ASSERT_EQ(mkdir((config + "/dconf").c_str(), 0700), 0); }, true},
		{"dconf's database saved", [&] { save(config + "/dconf/user"); }, true},
		{"kcminputrc saved", [&] { save(config + "/kcminputrc"); }, true},
		{"another program's file saved", [&] { save(config + "/otherrc"); }, false},
		// As dconf's writer flags its readers once the new database is in
		// place: a byte into their shared memory, and the file removed.
		{"dconf's readers flagged",
		 [&] {
			 int fd = open((runtime + "/dconf/user").c_str(), O_RDWR);
			 ASSERT_GE(fd, 0);
			 ASSERT_EQ(pwrite(fd, "\1", 1, 0), 1);
			 close(fd);
			 ASSERT_EQ(unlink((runtime + "/dconf/user").c_str()), 0);
		 },
		 true},
	};
	// dconf's shared memory, as a first read of a setting makes it; the
	// watch follows it from the next reading of the panel on.
	ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
	ASSERT_EQ(mkdir((runtime + "/dconf").c_str(), 0700), 0);
	std::ofstream(runtime + "/dconf/user") << '\0' << '\0';
	panel->follow();
	for (const Step &s : steps) {
		s.act();
		if (s.saved) {
			EXPECT_TRUE(readable(watch->fd())) << s.what;
		}
		EXPECT_FALSE(watch->changed()) << s.what << ": not the compositor's notice";
		EXPECT_EQ(panel->saved(), s.saved) << s.what;
		EXPECT_FALSE(panel->saved()) << s.what << ": told once";
		EXPECT_FALSE(readable(watch->fd())) << s.what << ": read to its end";
	}
	compositor.notice();
	EXPECT_TRUE(readable(watch->fd()));
	EXPECT_TRUE(watch->changed()) << "the compositor's own notice";
	EXPECT_FALSE(panel->saved());
	unsetenv("XDG_CONFIG_HOME");
	unsetenv("XDG_RUNTIME_DIR");
}

// Only the compositors with a panel the bridge reads are watched.
TEST(PanelWatch, OtherCompositorsAsTheyAre)
{
	EXPECT_EQ(watch_panel(nullptr), nullptr);
	struct Case {
		const char *name;
		bool watched;
	} cases[] = {{"sway", false}, {"KWin", true}, {"mutter", true}};
	for (const Case &c : cases) {
		std::unique_ptr<Compositor> watch = watch_panel(std::make_unique<NoticingCompositor>(c.name));
		EXPECT_EQ(dynamic_cast<PanelWatch *>(watch.get()) != nullptr, c.watched) << c.name;
		EXPECT_STREQ(watch->name(), c.name);
	}
}

} // namespace
