// Runs sway and the pen client as an unprivileged user for a test, and reads what the client says.
#include "sway_bed.h"
#include "restartable.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "output_capture.h"

namespace sway_bed {

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program of the session as its user: sway refuses root, and
// Xwayland lets in only its own user. The session's programs start
// others (seatd-launch its daemon and sway, sway its Xwayland): a group of
// their own ends with them.
SpawnOptions as_session_user(const std::map<std::string, std::string> &env, bool keep_root = false)
{
	SpawnOptions options;
	options.settings = env;
	// emplace does not replace an entry that is there, so a HOME or PATH given in env wins over
	// these defaults.
	if (auto runtime = env.find("XDG_RUNTIME_DIR"); runtime != env.end())
		options.settings.emplace("HOME", runtime->second);
	options.settings.emplace("PATH", "/usr/bin:/bin");
	options.inherit_environment = false;
	options.stdin_path = "/dev/null";
	options.own_group = true;
	// Switching users takes root. A test run by an ordinary user starts the program as that user,
	// and keep_root then has no effect.
	if (geteuid() == 0) {
		options.uid = int(session_uid);
		options.keep_root = keep_root;
	}
	return options;
}

std::vector<std::string> rest(const std::vector<std::string> &argv)
{
	// Drops the program's own name, which the callers pass separately. argv must hold at least one
	// entry.
	return std::vector<std::string>(argv.begin() + 1, argv.end());
}

} // namespace

Sway::Sway(const std::string &config, Seat seat, int outputs, const std::string &runtime)
{
	char tmpl[] = "/tmp/sway-bed.XXXXXX";
	own_runtime_ = runtime.empty();
	// mkdtemp writes the unique name into the array itself. On failure the constructor returns
	// without a process, which up() then reports as false.
	if (own_runtime_ && !mkdtemp(tmpl))
		return;
	runtime_ = own_runtime_ ? tmpl : runtime;
	// Root made the folder, but sway runs as the session's user and has to create its sockets
	// there.
	if (own_runtime_ && geteuid() == 0 && chown(runtime_.c_str(), session_uid, session_gid) != 0)
		return;
	// A runtime folder is meant to be open to its owner alone. One handed in by the caller keeps
	// the owner and mode it has.
	if (own_runtime_)
		chmod(runtime_.c_str(), 0700);
	std::string config_path = runtime_ + "/config";
	if (FILE *f = fopen(config_path.c_str(), "w")) {
		fputs(config.c_str(), f);
		fclose(f);
	}
	// Root may have written the file under a strict umask; the session's user must still be able
	// to read it.
	chmod(config_path.c_str(), 0644);

	// The pixman renderer draws in software, so no GPU is needed, and WLR_LIBINPUT_NO_DEVICES lets
	// sway start before any input device exists.
	std::map<std::string, std::string> env = {
		{"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
		{"HOME", runtime_},
		{"XDG_RUNTIME_DIR", runtime_},
		{"WLR_RENDERER", "pixman"},
		{"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
		{"WLR_LIBINPUT_NO_DEVICES", "1"},
		{"SEATD_VTBOUND", "0"},
	};
	// The debug log that -d turns on is more than a help with failures: wait_for_x_display reads
	// the X display from it.
	std::vector<std::string> argv = {"/usr/bin/sway", "-d", "-c", config_path};
	if (seat == Seat::drm) {
		env["WLR_BACKENDS"] = "drm,libinput";
		// With the drm backend the outputs come from the display hardware, so the outputs argument
		// has no effect there.
		env.erase("WLR_HEADLESS_OUTPUTS");
	} else if (seat == Seat::libinput) {
		env["WLR_BACKENDS"] = "headless,libinput";
	} else {
		env["WLR_BACKENDS"] = "headless";
	}
	// Real devices need a seat, so the command becomes "seatd-launch -- sway -d -c CONFIG". The
	// same condition sets keep_root in the call below.
	if (seat != Seat::none)
		argv.insert(argv.begin(), {"/usr/bin/seatd-launch", "--"});
	process_ = std::make_unique<SpawnedProcess>(argv[0], rest(argv), as_session_user(env, seat != Seat::none));
}

Sway::~Sway()
{
	// Asks sway to leave by itself first. The socket's path is known only after up() has found it;
	// without it, stop() alone ends the process.
	if (process_ && process_->running() && !swaysock_.empty())
		msg("exit");
	if (process_)
		process_->stop();
	// The process object goes before the folder does, so that the folder is not removed from under
	// it.
	process_.reset();
	std::error_code ignored;
	// A folder handed in by the caller stays, and just the config written by the constructor is
	// taken out of it.
	if (own_runtime_ && !runtime_.empty())
		std::filesystem::remove_all(runtime_, ignored);
	else
		std::filesystem::remove(runtime_ + "/config", ignored);
}

bool Sway::up(int timeout_ms)
{
	if (!process_ || process_->pid() <= 0)
		return false;
	// Looks again every 20 ms, since the sockets appear some time after the start. It gives up
	// early once sway has ended, as waiting longer would change nothing.
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		if (!process_->running())
			return false;
		if (DIR *d = opendir(runtime_.c_str())) {
			while (dirent *e = readdir(d)) {
				std::string name = e->d_name;
				// Takes "wayland-1" and passes over its lock file "wayland-1.lock".
				if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
					wayland_display_ = name;
				if (name.rfind("sway-ipc.", 0) == 0)
					swaysock_ = runtime_ + "/" + name;
			}
			closedir(d);
		}
		// The IPC socket comes last, once sway has set up its outputs.
		if (!wayland_display_.empty() && !swaysock_.empty() && msg("nop"))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

bool Sway::msg(const std::string &command, std::string *reply)
{
	ProcessRun r = run_process("/usr/bin/swaymsg", {command}, {{"SWAYSOCK", swaysock_}, {"LD_PRELOAD", "-"}});
	// Every command and its answer is kept, so log() can show what was asked of sway when a test
	// fails.
	msg_log_ += "swaymsg " + command + ": " + std::to_string(r.status) + " " + r.out + r.err + "\n";
	if (reply)
		*reply = r.out;
	// Both signs have to be good: the exit status of swaymsg and a reply in which no command is
	// marked as failed.
	return r.status == 0 && r.out.find("\"success\": false") == std::string::npos;
}

std::string Sway::query(const std::string &type)
{
	// The -r asks for raw JSON, which callers can search as text. The status is not looked at, so
	// a failed query returns whatever was printed, perhaps nothing.
	ProcessRun r = run_process("/usr/bin/swaymsg", {"-t", type, "-r"}, {{"SWAYSOCK", swaysock_}, {"LD_PRELOAD", "-"}});
	return r.out;
}

std::string Sway::log() const
{
	std::string all = msg_log_;
	if (process_) {
		std::string err = process_->err();
		// sway's debug log is long: its end says what went wrong.
		if (err.size() > 12000)
			err = "...\n" + err.substr(err.size() - 12000);
		all += "sway's log:\n" + process_->out() + err;
	}
	return all;
}

std::map<std::string, std::string> Sway::environment() const
{
	// Display and socket are empty until up() has found them, so a client has to be started after
	// up() returned true.
	return {{"XDG_RUNTIME_DIR", runtime_}, {"WAYLAND_DISPLAY", wayland_display_}, {"SWAYSOCK", swaysock_}};
}

std::map<std::string, std::string> Sway::login_environment() const
{
	std::map<std::string, std::string> env = environment();
	env["XDG_SESSION_TYPE"] = "wayland";
	env["XDG_CURRENT_DESKTOP"] = "sway";
	return env;
}

namespace {

// The session's user may not enter the build folder (a checkout in a
// folder only its owner may enter): the client runs from a copy in the
// session's own folder.
std::string client_copy(const std::string &folder)
{
	std::string copy = folder + "/pen_client";
	std::error_code ignored;
	std::filesystem::copy_file(PENDISPLAY_PEN_CLIENT, copy, std::filesystem::copy_options::overwrite_existing,
				   ignored);
	// The copy may belong to root, so its mode must let the session's user read and run it.
	chmod(copy.c_str(), 0755);
	return copy;
}

} // namespace

PenClient::PenClient() : process_(PENDISPLAY_PEN_CLIENT, {}) {}

PenClient::PenClient(const Sway &sway)
	: process_(client_copy(sway.runtime_dir()), {}, as_session_user(sway.environment()))
{
}

// Splits the whole output anew on each call. Output is only added at the end, so an index such as
// cursor_ or mark_ keeps meaning the same line from call to call.
std::vector<std::string> PenClient::lines() const
{
	std::vector<std::string> out;
	std::istringstream in(process_.out());
	std::string line;
	// A line without its newline is still being written.
	while (std::getline(in, line))
		if (!in.eof())
			out.push_back(line);
	return out;
}

std::optional<std::string> PenClient::wait(const std::string &prefix, int timeout_ms)
{
	mark_ = cursor_;
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		std::vector<std::string> all = lines();
		for (size_t i = cursor_; i < all.size(); i++)
			if (all[i].rfind(prefix, 0) == 0) {
				cursor_ = i + 1;
				return all[i];
			}
		// The client may have written more between the reading above and its end. Only when a
		// second reading finds no new line is there nothing left to wait for.
		if (!process_.running() && lines().size() == all.size())
			return std::nullopt;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return std::nullopt;
}

std::vector<std::string> PenClient::pending() const
{
	// Reads without moving the cursor, so a later wait() can still find these lines.
	std::vector<std::string> all = lines();
	return std::vector<std::string>(all.begin() + long(std::min(cursor_, all.size())), all.end());
}

std::vector<std::string> PenClient::since_mark() const
{
	std::vector<std::string> all = lines();
	size_t end = std::min(cursor_, all.size());
	return std::vector<std::string>(all.begin() + long(std::min(mark_, end)), all.begin() + long(end));
}

std::optional<Landing> PenClient::next_landing(const std::string &kind, int timeout_ms)
{
	// The kind is the first word of the line: "tool" waits for "tool motion", "pointer" for
	// "pointer motion".
	std::optional<std::string> line = wait(kind + " motion", timeout_ms);
	return line ? landing(*line) : std::nullopt;
}

std::vector<OutputPlace> PenClient::outputs() const
{
	std::vector<OutputPlace> places;
	for (const std::string &line : lines()) {
		std::optional<OutputPlace> o = output_place(line);
		if (!o)
			continue;
		// A later line for the same name replaces the earlier place, so a moved output is listed
		// once, where it was first seen. "gone" lines are not looked at, so an output that went
		// away stays in the list.
		auto known = std::find_if(places.begin(), places.end(), [&](const OutputPlace &p) { return p.name == o->name; });
		if (known != places.end())
			*known = *o;
		else
			places.push_back(*o);
	}
	return places;
}

// Sends one point at a time and waits for the lines to settle before the next, since nothing in a
// line says which point it came from.
std::vector<PenClient::ToolPoint> PenClient::tool_points(size_t count, const std::function<void(size_t)> &send)
{
	std::vector<ToolPoint> out;
	for (size_t i = 0; i < count; i++) {
		// Counted before sending, so that whatever comes after belongs to this point.
		size_t from = lines().size();
		send(i);
		// The point's lines: from the first until none came for a while.
		size_t seen = from;
		auto last = Clock::now();
		for (auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(10);) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			size_t now = lines().size();
			if (now != seen)
				seen = now, last = Clock::now();
			// A point is complete after at least one line and then 500 ms of silence. Each point
			// thus takes over half a second, and one that brings no line uses up the full 10
			// seconds.
			if (seen > from && Clock::now() - last > std::chrono::milliseconds(500))
				break;
		}
		std::vector<std::string> all = lines();
		ToolPoint p;
		for (size_t j = from; j < all.size(); j++) {
			const std::string &line = all[j];
			p.down |= line == "tool down";
			p.up |= line == "tool up";
			// Keeps the highest pressure of the point. The prefix is 14 characters long, so "tool
			// pressure 812" leaves "812" to be converted.
			if (line.rfind("tool pressure ", 0) == 0)
				p.pressure = std::max(p.pressure, std::stol(line.substr(14)));
		}
		out.push_back(p);
	}
	skip_to_end();
	return out;
}

std::string PenClient::log() const
{
	std::string log = "pen client's lines:\n" + process_.out() + "pen client's errors:\n" + process_.err();
	if (process_.status() >= 0)
		log += "pen client's exit status: " + std::to_string(process_.status()) + "\n";
	return log;
}

std::optional<Landing> landing(const std::string &line)
{
	char kind[16], what[16], name[64];
	Landing l;
	// The widths leave room for the closing zero in each array. A line such as "tool down" fills
	// two of the five fields and is turned away.
	if (sscanf(line.c_str(), "%15s %15s %63s %lf %lf", kind, what, name, &l.x, &l.y) != 5)
		return std::nullopt;
	// The field count is not enough: "output HEADLESS-1 0 0 1920 1080" also fills five fields,
	// with "HEADLESS-1" as the second word.
	if (strcmp(what, "motion") && strcmp(what, "enter"))
		return std::nullopt;
	l.output = name;
	return l;
}

std::optional<OutputPlace> output_place(const std::string &line)
{
	char name[64];
	OutputPlace o;
	if (sscanf(line.c_str(), "output %63s %d %d %d %d", name, &o.x, &o.y, &o.width, &o.height) != 5)
		return std::nullopt;
	o.name = name;
	return o;
}

namespace {

bool append_line(const char *path, const std::string &line)
{
	FILE *f = fopen(path, "a");
	if (!f)
		return false;
	fputs(line.c_str(), f);
	// The text may sit in the stream's buffer until the close, so a full disk can show up here
	// first.
	return fclose(f) == 0;
}

} // namespace

// Changes the system itself, its user files, /tmp and udev, and so needs root. It can be run
// again: users, groups and a udevd that are already there are left alone.
bool prepare_guest(std::string &why)
{
	if (!getpwuid(session_uid) &&
	    !append_line("/etc/passwd", "nobody:x:65534:65534:nobody:/nonexistent:/bin/sh\n")) {
		why = "cannot add the session's user to /etc/passwd";
		return false;
	}
	if (!getgrgid(session_gid) && !append_line("/etc/group", "nogroup:x:65534:\n")) {
		why = "cannot add the session's group to /etc/group";
		return false;
	}
	// Xwayland's lock files and sockets go in /tmp as the session's user.
	chmod("/tmp", 01777);
	mkdir("/tmp/.X11-unix", 01777);
	// mkdir has its mode cut by the umask and does nothing to a folder that exists, so the mode is
	// set again.
	chmod("/tmp/.X11-unix", 01777);
	if (access("/run/udev/control", F_OK) == 0)
		return true;
	fflush(nullptr);
	if (system("/lib/systemd/systemd-udevd --daemon >/tmp/udevd.log 2>&1") != 0) {
		why = "systemd-udevd would not start: " + read_file("/tmp/udevd.log");
		return false;
	}
	// The control socket may appear a little after the daemon command returns; 500 rounds of 10 ms
	// allow it about 5 seconds.
	for (int i = 0; i < 500 && access("/run/udev/control", F_OK) != 0; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	if (access("/run/udev/control", F_OK) != 0) {
		why = "systemd-udevd made no control socket: " + read_file("/tmp/udevd.log");
		return false;
	}
	return true;
}

std::string wait_for_x_display(const Sway &sway, int timeout_ms)
{
	const std::string starting = "Starting Xwayland on ";
	for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeout_ms);) {
		// sway's debug log names the display, then says the server is ready.
		std::string log = sway.debug_log();
		// The ready message is searched for from this point on, so that one logged earlier does
		// not count.
		size_t at = log.find(starting);
		if (at == std::string::npos || log.find("Xserver is ready", at) == std::string::npos) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			continue;
		}
		// ":N", the number alone: the child's own output may follow it
		// before sway's newline.
		at += starting.size();
		// The search starts one past the colon, which is not a digit and would end it at once.
		// From ":12" followed by other text it returns ":12".
		size_t end = log.find_first_not_of("0123456789", at + 1);
		return log.substr(at, end - at);
	}
	return "";
}

std::string run_as_session_user(const Sway &sway, const std::vector<std::string> &argv, const std::string &display,
				int *status)
{
	auto env = sway.environment();
	env["DISPLAY"] = display;
	// The two streams are joined one after the other, so the result does not show how their lines
	// were interleaved.
	ProcessRun r = SpawnedProcess(argv[0], rest(argv), as_session_user(env)).finish(20000);
	if (status)
		*status = r.status;
	return r.out + r.err;
}

bool allow_root_on(const Sway &sway, const std::string &display, std::string &said)
{
	int status = -1;
	// Xwayland accepts its own user alone, so xhost runs as that user to let root in; a test
	// running as root can then open the display.
	said = "xhost: " + run_as_session_user(sway, {"/usr/bin/xhost", "+si:localuser:root"}, display, &status);
	said += " (status " + std::to_string(status) + ")\n";
	return status == 0;
}

} // namespace sway_bed
