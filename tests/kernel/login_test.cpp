// The packaged bridge at login in the guest: the .debs installed with dpkg, sway with Debian's config and a systemd user manager each start exactly one bridge, and the mask turns every way off.
//
// The guest is a desktop guest (the host's /usr over 9p): dpkg writes into
// an overlay on it, so the package's own files, maintainer scripts
// included, are what runs. The session's user is sway_bed's; its systemd
// user manager is a real `systemd --user` in a cgroup of its own. There is
// no journal in the guest: a drop-in of the user's sends the unit's
// standard error to a file, the unit being otherwise the package's.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "kernel_devices.h"
#include "output_capture.h"
#include "process_run.h"
#include "requirement.h"
#include "sway_bed.h"
#include "test_pen.h"

using namespace sway_bed;

namespace {

using Clock = std::chrono::steady_clock;

const std::string tool = "/usr/bin/pendisplay-tool";
const std::string unit = "pendisplay-bridge.service";
const std::string once_line = "bridge: a bridge already runs for this pen and user (pid ";

bool wait_until(const std::function<bool()> &done, int timeout_ms = 60000)
{
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return done();
}

std::string shell(const std::string &command, int *status = nullptr)
{
	ProcessRun r = run_process("/bin/sh", {"-c", command});
	if (status)
		*status = r.status;
	return r.out + r.err;
}

// Whether dpkg has pendisplay-tools installed (a removed one keeps its
// conffiles and its file list).
bool tools_installed()
{
	return shell("dpkg-query -W -f='${db:Status-Status}' pendisplay-tools 2>/dev/null") == "installed";
}

// The package's files and scripts over the host's /usr: an overlay on
// tmpfs takes what dpkg writes, and dpkg's database starts empty (the
// host's libraries are there, its database is not: --force-depends).
bool install_packages(std::string &why)
{
	if (tools_installed())
		return true;
	const char *debs = getenv("PENDISPLAY_TEST_DEBS");
	std::string folder = debs ? debs : "";
	std::string found = shell("ls " + folder + "/libpendisplay-common_*.deb " + folder + "/libpendisplay1_*.deb " +
				  folder + "/pendisplay-tools_*.deb");
	if (folder.empty() || found.find("No such file") != std::string::npos) {
		why = "no packages in PENDISPLAY_TEST_DEBS (" + folder + "; scripts/package.sh builds them): " + found;
		return false;
	}
	int status = -1;
	std::string said = shell("set -e\n"
				 "grep -q ' /usr overlay ' /proc/mounts || {\n"
				 "  mkdir -p /run/usr-layer && mount -t tmpfs tmpfs /run/usr-layer\n"
				 "  mkdir -p /run/usr-layer/upper /run/usr-layer/work\n"
				 "  mount -t overlay overlay -o lowerdir=/usr,upperdir=/run/usr-layer/upper,"
				 "workdir=/run/usr-layer/work /usr\n"
				 "}\n"
				 "mkdir -p /var/lib/dpkg/info /var/lib/dpkg/updates /var/lib/dpkg/triggers /var/log\n"
				 "touch /var/lib/dpkg/status /var/lib/dpkg/available\n"
				 "dpkg --force-depends -i " +
					 folder + "/libpendisplay-common_*.deb " + folder + "/libpendisplay1_*.deb " +
					 folder + "/pendisplay-tools_*.deb 2>&1 | grep -v -e 'depends on' -e 'is not installed'",
				 &status);
	if (status != 0 || !tools_installed()) {
		why = "dpkg -i failed (status " + std::to_string(status) + "): " + said;
		return false;
	}
	printf("installed: %s\n", shell("dpkg-query -W 'pendisplay-tools' 'libpendisplay*'").c_str());
	return true;
}

// Each process's arguments, by pid.
std::map<pid_t, std::vector<std::string>> processes()
{
	std::map<pid_t, std::vector<std::string>> all;
	DIR *d = opendir("/proc");
	if (!d)
		return all;
	while (dirent *e = readdir(d)) {
		pid_t pid = atoi(e->d_name);
		if (pid <= 0 || pid == getpid())
			continue;
		std::string cmdline = read_file("/proc/" + std::string(e->d_name) + "/cmdline");
		std::vector<std::string> args;
		for (size_t at = 0; at < cmdline.size();) {
			size_t end = cmdline.find('\0', at);
			end = end == std::string::npos ? cmdline.size() : end;
			args.push_back(cmdline.substr(at, end - at));
			at = end + 1;
		}
		all[pid] = args;
	}
	closedir(d);
	return all;
}

// The bridges of the whole guest: every process of the packaged tool
// running its bridge command.
std::vector<pid_t> bridges()
{
	std::vector<pid_t> pids;
	for (const auto &[pid, args] : processes()) {
		char exe[256] = {};
		std::string link = "/proc/" + std::to_string(pid) + "/exe";
		if (readlink(link.c_str(), exe, sizeof exe - 1) <= 0 || tool != exe)
			continue;
		if (std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "bridge") != args.end())
			pids.push_back(pid);
	}
	return pids;
}

// Whether a launcher (the autostart entry's or sway's) still runs.
bool launcher_runs()
{
	for (const auto &[pid, args] : processes())
		for (const std::string &a : args)
			if (a.find("pendisplay-bridge-login") != std::string::npos)
				return true;
	return false;
}

std::string socket_of(const std::string &runtime, const std::string &hidraw)
{
	struct stat st = {};
	stat(hidraw.c_str(), &st);
	return runtime + "/pendisplay/bridge-" + std::to_string(major(st.st_rdev)) + ":" +
	       std::to_string(minor(st.st_rdev));
}

// A systemd user manager of the session's user, as pam_systemd starts one
// at login: `systemd --user` in a cgroup delegated to the user, with the
// session's runtime folder.
class UserManager {
public:
	explicit UserManager(const std::string &runtime) : runtime_(runtime)
	{
		cgroup_ = "/sys/fs/cgroup/login-" + std::to_string(getpid());
		std::string setup = "set -e\n"
				    "[ -e /sys/fs/cgroup/cgroup.procs ] || mount -t cgroup2 cgroup2 /sys/fs/cgroup\n"
				    "mkdir -p /run/systemd/system " +
				    cgroup_ + "\nchown -R " + std::to_string(session_uid) + " " + cgroup_;
		int status = -1;
		why_ = shell(setup, &status);
		if (status != 0)
			return;
		SpawnOptions o;
		o.settings = environment();
		o.settings["PATH"] = "/usr/bin:/bin";
		o.inherit_environment = false;
		o.stdin_path = "/dev/null";
		std::string uid = std::to_string(session_uid);
		process_ = std::make_unique<SpawnedProcess>(
			"/bin/sh",
			std::vector<std::string>{"-c", "echo $$ > " + cgroup_ + "/cgroup.procs && exec setpriv --reuid=" +
							       uid + " --regid=" + uid +
							       " --clear-groups /usr/lib/systemd/systemd --user"},
			o);
	}
	~UserManager()
	{
		if (process_)
			process_->stop(SIGTERM, 30000);
		shell("find " + cgroup_ + " -depth -type d -exec rmdir {} + 2>/dev/null");
	}
	bool up(std::string &why)
	{
		bool ok = process_ && wait_until([&] {
				  std::string state = systemctl({"is-system-running"}).out;
				  return state == "running\n" || state == "degraded\n" || !process_->running();
			  }) &&
			  process_->running();
		why = why_ + (process_ ? process_->err() : "");
		return ok;
	}
	ProcessRun systemctl(const std::vector<std::string> &args)
	{
		std::vector<std::string> argv = {"--user"};
		argv.insert(argv.end(), args.begin(), args.end());
		return as_user("/usr/bin/systemctl", argv, environment());
	}
	std::string property(const std::string &name, const std::string &of = unit)
	{
		std::string v = systemctl({"show", "-P", name, of}).out;
		return v.empty() ? v : v.substr(0, v.size() - 1);
	}
	pid_t main_pid() { return atoi(property("MainPID").c_str()); }
	std::map<std::string, std::string> environment() const
	{
		return {{"XDG_RUNTIME_DIR", runtime_}, {"HOME", runtime_}, {"PATH", "/usr/bin:/bin"}};
	}
	// A program run as the session's user, to its end.
	static ProcessRun as_user(const std::string &path, const std::vector<std::string> &args,
				  const std::map<std::string, std::string> &env)
	{
		SpawnOptions o;
		o.settings = env;
		o.inherit_environment = false;
		o.stdin_path = "/dev/null";
		o.uid = int(session_uid);
		return SpawnedProcess(path, args, o).finish(60000);
	}
	std::string log() { return process_ ? process_->err() : ""; }

private:
	std::string runtime_, cgroup_, why_;
	std::unique_ptr<SpawnedProcess> process_;
};

// A file of the session's user under its configuration folder in home (the
// runtime folder here), every folder on the way the user's.
void write_user_file(const std::string &home, const std::string &name, const std::string &text)
{
	std::string path = home + "/.config/" + name;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	FILE *f = fopen(path.c_str(), "w");
	fputs(text.c_str(), f);
	fclose(f);
	shell("chown -R " + std::to_string(session_uid) + " " + home + "/.config");
}

// The guest's session: the packages installed, udevd, a uhid pen its
// user may open (logind's uaccess, which the guest lacks, would give it),
// and a runtime folder with a user manager in it.
class LoginSession : public testing::Test {
protected:
	void SetUp() override
	{
		REQUIRE_OR_FAIL(install_packages(why), why);
		ASSERT_TRUE(prepare_guest(why)) << why;
		// What logind's uaccess would give the user at the seat, the pen's
		// nodes replugged included.
		ASSERT_EQ(shell("mkdir -p /etc/udev/rules.d && echo 'SUBSYSTEM==\"hidraw\", MODE=\"0666\"' >/etc/udev/rules.d/99-login-test.rules && "
				"udevadm control --reload && chmod 0666 /dev/uinput && echo ok"),
			  "ok\n");
		pen = &bed.hidraw(test_pen::vendor, test_pen::product);
		ASSERT_TRUE(wait_until([&] { return access(pen->path().c_str(), R_OK | W_OK) == 0 &&
						    shell("stat -c %a " + pen->path()) == "666\n"; }))
			<< shell("ls -la " + pen->path());
		char tmpl[] = "/tmp/login.XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		runtime = tmpl;
		ASSERT_EQ(chown(runtime.c_str(), session_uid, session_gid), 0);
		chmod(runtime.c_str(), 0700);
		write_user_file(runtime, "systemd/user/" + unit + ".d/log.conf",
				"[Service]\nStandardError=append:" + runtime + "/bridge.log\n");
		manager = std::make_unique<UserManager>(runtime);
		ASSERT_TRUE(manager->up(why)) << why;
	}
	void TearDown() override
	{
		sway.reset();
		manager.reset();
		// A bridge no manager started outlives the session's end.
		for (pid_t p : bridges())
			kill(p, SIGTERM);
		EXPECT_TRUE(wait_until([] { return bridges().empty(); })) << state();
		std::error_code ignored;
		std::filesystem::remove_all(runtime, ignored);
	}
	std::string bridge_log() { return read_file(runtime + "/bridge.log"); }
	std::string state()
	{
		std::string pids;
		for (pid_t p : bridges())
			pids += " " + std::to_string(p);
		std::string said = "bridges:" + pids + "\n";
		if (manager)
			said += "unit: " + manager->property("ActiveState") + " MainPID " + manager->property("MainPID") +
				"\nunits:\n" +
				manager->systemctl({"list-units", "--all", "--no-pager", "app-*", "*.target"}).out +
				"\nbridge log:\n" + bridge_log() + "\nmanager:\n" + manager->log();
		return said + (sway ? "\nsway:\n" + sway->log() : "");
	}
	// Once every launcher is done and the bridge listens for its pen: the
	// one bridge is the unit's.
	void expect_one_bridge_of_the_unit()
	{
		std::string socket = socket_of(runtime, pen->path());
		ASSERT_TRUE(wait_until([&] { return access(socket.c_str(), F_OK) == 0 && !launcher_runs(); }))
			<< state();
		std::vector<pid_t> running = bridges();
		ASSERT_EQ(running.size(), 1u) << state();
		EXPECT_EQ(running[0], manager->main_pid()) << state();
		EXPECT_EQ(manager->property("ActiveState"), "active") << state();
	}
	// A second bridge, typed in the session: it names the first and exits 0.
	void expect_second_start_exits(const std::map<std::string, std::string> &env)
	{
		expect_second_start_exits(env, manager->main_pid());
	}
	void expect_second_start_exits(const std::map<std::string, std::string> &env, pid_t first)
	{
		ProcessRun second = UserManager::as_user(tool, {"bridge"}, env);
		EXPECT_EQ(second.status, 0) << second.err;
		EXPECT_NE(second.err.find(once_line + std::to_string(first) + "); this one exits\n"), std::string::npos)
			<< second.err;
		EXPECT_EQ(bridges(), std::vector<pid_t>{first}) << state();
	}
	void mask()
	{
		ProcessRun r = manager->systemctl({"mask", "--now", unit});
		ASSERT_EQ(r.status, 0) << r.err;
		ASSERT_TRUE(wait_until([] { return bridges().empty(); })) << state();
	}

	std::string why;
	kernel_hid::Bed bed;
	kernel_hid::UhidDevice *pen = nullptr;
	std::string runtime;
	std::unique_ptr<UserManager> manager;
	std::unique_ptr<Sway> sway;
};

// Two outputs of different sizes side by side; Debian's whole config first.
const char debian_sway[] = "include /etc/sway/config\n"
			   "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
			   "output HEADLESS-2 resolution 1280x1024 position 1920 0\n";

} // namespace

// sway 1.7 starts no session target: Debian's config with the package's
// drop-in starts the unit, with no command typed, and the pen lands on the
// library's pixel. A second bridge exits; masked, the next login starts none.
TEST_F(LoginSession, SwayWithDebiansConfigStartsOneBridge)
{
	sway = std::make_unique<Sway>(debian_sway, Seat::libinput, 2, runtime);
	ASSERT_TRUE(sway->up()) << sway->log();
	PenClient client(*sway);
	ASSERT_TRUE(client.wait("ready")) << client.log() << sway->log();
	expect_one_bridge_of_the_unit();
	if (HasFatalFailure())
		return;

	// The library takes the last output when the first non-primary one
	// sits at +0+0: HEADLESS-2, whose pixel (640, 512) the pen points at.
	const int width = 1280, height = 1024;
	std::string mapped = "bridge: sway maps 12114:26145:pendisplay_pen onto HEADLESS-2";
	ASSERT_TRUE(wait_until([&] { return bridge_log().find(mapped) != std::string::npos; })) << state();
	int raw_x = int(std::ceil(640 * double(test_pen::full_scale_x) / width));
	int raw_y = int(std::ceil(512 * double(test_pen::full_scale_y) / height));
	int lx = int(long(raw_x) * width / test_pen::full_scale_x);
	int ly = int(long(raw_y) * height / test_pen::full_scale_y);
	client.skip_to_end();
	pen->inject(test_pen::report(uint16_t(raw_x), uint16_t(raw_y), 0));
	auto line = client.wait("tool motion ");
	ASSERT_TRUE(line) << client.log() << state();
	auto got = landing(*line);
	ASSERT_TRUE(got) << *line;
	EXPECT_EQ(got->output, "HEADLESS-2") << client.log();
	EXPECT_NEAR(got->x, lx + 0.5, 1.0 / 256) << *line;
	EXPECT_NEAR(got->y, ly + 0.5, 1.0 / 256) << *line;

	// The command typed in the session has its environment, as the
	// launcher gave the manager.
	auto env = sway->environment();
	env["HOME"] = runtime;
	env["PATH"] = "/usr/bin:/bin";
	std::string imported = manager->systemctl({"show-environment"}).out;
	size_t display = imported.find("\nDISPLAY=");
	ASSERT_NE(display, std::string::npos) << imported;
	env["DISPLAY"] = imported.substr(display + 9, imported.find('\n', display + 1) - display - 9);
	expect_second_start_exits(env);

	// Unplugged, the bridge begins anew by exec, its pid kept; at the
	// replug it listens for the new node and gives way to no one.
	pid_t first = manager->main_pid();
	pen->unplug();
	ASSERT_TRUE(wait_until([&] { return bridge_log().find("bridge: beginning anew") != std::string::npos; }))
		<< state();
	pen = &bed.hidraw(test_pen::vendor, test_pen::product);
	ASSERT_TRUE(wait_until([&] { return bridge_log().find("bridge: pen back") != std::string::npos; })) << state();
	std::string socket = socket_of(runtime, pen->path());
	EXPECT_TRUE(wait_until([&] { return access(socket.c_str(), F_OK) == 0; })) << state();
	EXPECT_EQ(bridges(), std::vector<pid_t>{first}) << state();
	EXPECT_EQ(manager->main_pid(), first) << state();
	EXPECT_EQ(bridge_log().find("already runs"), std::string::npos) << state();

	// Masked, the next login starts no bridge.
	mask();
	sway.reset();
	sway = std::make_unique<Sway>(debian_sway, Seat::libinput, 2, runtime);
	ASSERT_TRUE(sway->up()) << sway->log();
	PenClient again(*sway);
	ASSERT_TRUE(again.wait("ready")) << again.log() << sway->log();
	ASSERT_TRUE(wait_until([] { return !launcher_runs(); })) << state();
	EXPECT_TRUE(bridges().empty()) << state();
	EXPECT_EQ(manager->property("ActiveState"), "inactive") << state();
}

// Where no user manager runs (a login without pam_systemd), sway's
// drop-in runs the bridge itself: one bridge, and a second one exits.
TEST_F(LoginSession, SwayWithoutAUserManagerRunsTheBridgeItself)
{
	manager.reset();
	sway = std::make_unique<Sway>(debian_sway, Seat::libinput, 2, runtime);
	ASSERT_TRUE(sway->up()) << sway->log();
	std::string socket = socket_of(runtime, pen->path());
	ASSERT_TRUE(wait_until([&] { return access(socket.c_str(), F_OK) == 0 && !launcher_runs(); })) << state();
	std::vector<pid_t> running = bridges();
	ASSERT_EQ(running.size(), 1u) << state();
	std::string display = wait_for_x_display(*sway, 30000);
	ASSERT_FALSE(display.empty()) << sway->log();
	auto env = sway->environment();
	env["HOME"] = runtime;
	env["PATH"] = "/usr/bin:/bin";
	env["DISPLAY"] = display;
	expect_second_start_exits(env, running[0]);
}

namespace {

// A desktop's session as its user manager sees it: the target its session
// starts (GNOME's and Plasma's bind graphical-session.target; Plasma's
// also wants xdg-desktop-autostart.target, before it as
// plasma-workspace.target orders itself, and so does the stand-in for an
// X11 desktop whose autostart entries the generator's units start) and what
// the package's autostart entry then does.
enum class Autostart {
	none,    // the session starts no autostart entry through the manager
	skipped, // the entry's unit starts, and its condition skips it
	ran,     // the entry's unit runs the launcher
};

struct Desktop {
	std::string current_desktop;
	std::string target; // the stand-in session target's [Unit] lines
	Autostart autostart;
};

const Desktop desktops[] = {
	{"GNOME", "BindsTo=graphical-session.target\nBefore=graphical-session.target\n", Autostart::none},
	{"KDE",
	 "BindsTo=graphical-session.target\nBefore=graphical-session.target\n"
	 "Wants=xdg-desktop-autostart.target\nBefore=xdg-desktop-autostart.target\n",
	 Autostart::skipped},
	{"XFCE", "Wants=xdg-desktop-autostart.target\nBefore=xdg-desktop-autostart.target\n", Autostart::ran},
};

const std::string autostart_unit = "app-pendisplay\\x2dbridge\\x2dautostart@autostart.service";

} // namespace

// The enabled unit under a session target that binds graphical-session.target
// (GNOME, Plasma), the XDG autostart entry as the generator runs it (Xfce),
// skipped where the target runs the unit: one bridge each time, the unit's.
// Masked, no way starts one.
TEST_F(LoginSession, EachDesktopStartsOneBridgeThroughTheUserManager)
{
	sway = std::make_unique<Sway>("output HEADLESS-1 resolution 1024x768 position 0 0\nxwayland force\n", Seat::none,
				      1, runtime);
	ASSERT_TRUE(sway->up()) << sway->log();
	std::string display = wait_for_x_display(*sway, 30000);
	ASSERT_FALSE(display.empty()) << sway->log();
	for (bool masked : {false, true}) {
		if (masked)
			mask();
		for (const Desktop &d : desktops) {
			SCOPED_TRACE(d.current_desktop + (masked ? ", masked" : ""));
			// The session's environment goes into the manager as the
			// desktops' own start-up imports it; the generator runs at
			// the reload, as at the manager's start.
			std::string target = "stand-in-" + d.current_desktop + ".target";
			write_user_file(runtime, "systemd/user/" + target,
					"[Unit]\nDescription=Stand-in session of " + d.current_desktop +
						"\n" + d.target);
			std::vector<std::string> import = {"set-environment",
							   "XDG_CURRENT_DESKTOP=" + d.current_desktop};
			for (const auto &[name, value] : sway->environment())
				if (name != "XDG_RUNTIME_DIR")
					import.push_back(name + "=" + value);
			import.push_back("DISPLAY=" + display);
			ASSERT_EQ(manager->systemctl(import).status, 0);
			ASSERT_EQ(manager->systemctl({"daemon-reload"}).status, 0);
			std::string before = manager->property("InactiveEnterTimestampMonotonic", autostart_unit);
			ProcessRun started = manager->systemctl({"start", target});
			ASSERT_EQ(started.status, 0) << started.err;
			// The autostart unit, where the session starts the entries:
			// done once it went inactive again, its condition run.
			if (d.autostart != Autostart::none) {
				ASSERT_TRUE(wait_until([&] {
					return manager->property("ActiveState", autostart_unit) == "inactive" &&
					       manager->property("InactiveEnterTimestampMonotonic", autostart_unit) != before;
				})) << state();
				std::string condition = manager->property("ExecCondition", autostart_unit);
				EXPECT_NE(condition.find("code=exited"), std::string::npos) << condition;
				bool ran = condition.find("code=exited ; status=0 ") != std::string::npos;
				EXPECT_EQ(ran, d.autostart == Autostart::ran) << condition;
			}
			if (masked) {
				ASSERT_TRUE(wait_until([] { return !launcher_runs(); })) << state();
				EXPECT_TRUE(bridges().empty()) << state();
			} else {
				expect_one_bridge_of_the_unit();
			}
			if (!masked && d.autostart == Autostart::ran) {
				auto env = manager->environment();
				for (const auto &[name, value] : sway->environment())
					env[name] = value;
				env["DISPLAY"] = display;
				expect_second_start_exits(env);
			}
			ASSERT_EQ(manager->systemctl({"stop", target, "xdg-desktop-autostart.target", unit}).status, 0);
			ASSERT_TRUE(wait_until([] { return bridges().empty(); })) << state();
		}
	}
}

namespace {

// The pen's own evdev node: the input device beside its hidraw node.
std::string event_node_of(const std::string &hidraw)
{
	std::string name = hidraw.substr(hidraw.rfind('/') + 1);
	std::string node = shell("for e in /sys/class/hidraw/" + name +
				 "/device/input/input*/event*; do [ -e \"$e\" ] && echo /dev/input/${e##*/}; done");
	return node.empty() ? node : node.substr(0, node.find('\n'));
}

// Whether udev has given the node the uaccess tag at its last event.
bool tagged_uaccess(const std::string &node)
{
	std::string said = shell("udevadm settle; udevadm info -q property -n " + node);
	size_t tags = said.find("\nCURRENT_TAGS=");
	return tags != std::string::npos && said.substr(tags, said.find('\n', tags + 1) - tags).find(":uaccess:") !=
						    std::string::npos;
}

// The bridges' tablets on the guest's input bus.
int tablets()
{
	std::string devices = read_file("/proc/bus/input/devices");
	int n = 0;
	for (size_t at = devices.find("Name=\"pendisplay pen\""); at != std::string::npos;
	     at = devices.find("Name=\"pendisplay pen\"", at + 1))
		n++;
	return n;
}

} // namespace

// The install re-triggers a pen plugged in before it, so its own event
// node has the uaccess tag without a replug; the removal stops every
// running bridge, of any user, and leaves no tablet.
TEST_F(LoginSession, InstallAndRemoveLeaveThePenRight)
{
	const std::string debs = getenv("PENDISPLAY_TEST_DEBS");
	std::string said = shell("dpkg -r pendisplay-tools && udevadm control --reload");
	ASSERT_FALSE(tools_installed()) << said;
	kernel_hid::UsbPen &usb = bed.usb_hidraw(test_pen::vendor, test_pen::product);
	std::string node = event_node_of(usb.path());
	ASSERT_FALSE(node.empty()) << "the USB pen has no event node beside " << usb.path();
	EXPECT_FALSE(tagged_uaccess(node)) << "without the package's rule " << node << " has the uaccess tag";
	int status = -1;
	said = shell("dpkg --force-depends -i " + debs + "/pendisplay-tools_*.deb", &status);
	ASSERT_EQ(status, 0) << said;
	EXPECT_TRUE(tagged_uaccess(node)) << shell("udevadm info -q property -n " + node) << said;

	// A bridge of the session's user and one of root's, each on the pen of
	// its runtime folder.
	SpawnOptions user;
	user.settings = manager->environment();
	user.inherit_environment = false;
	user.uid = int(session_uid);
	SpawnedProcess users(tool, {"bridge", "--screen", "1024x768"}, user);
	SpawnOptions root;
	root.settings = {{"XDG_RUNTIME_DIR", "/run/user/0"}, {"PATH", "/usr/bin:/bin"}};
	root.inherit_environment = false;
	SpawnedProcess roots(tool, {"bridge", "--screen", "1024x768"}, root);
	ASSERT_TRUE(wait_until([] { return tablets() == 2; })) << users.err() << roots.err() << state();
	ASSERT_EQ(bridges().size(), 2u) << state();

	said = shell("dpkg -r pendisplay-tools", &status);
	EXPECT_EQ(status, 0) << said;
	EXPECT_TRUE(bridges().empty()) << "dpkg -r left bridges running\n"
				       << state();
	EXPECT_EQ(tablets(), 0) << read_file("/proc/bus/input/devices");
	EXPECT_EQ(users.wait(10000), 0) << users.err();
	EXPECT_EQ(roots.wait(10000), 0) << roots.err();
}
