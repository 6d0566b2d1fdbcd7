// Starting pendisplay-tool with the virtual digitizer preloaded, and reading what it wrote.
#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "output_capture.h"

// Starts the tool as a child process with a chosen environment, sends its standard output and
// error to files, and turns its end into one status number. environment() builds the variables for
// both ways of starting: ToolProcess spawns a child that can be watched and signalled while it
// runs, and tool_as() forks so that the child can change user before it executes the tool. A
// status_ below 0 marks a child not yet reaped, which finish() or else the destructor has to
// collect. lines_of() and point_lines() pick the captured text apart.
extern char **environ;

namespace {

std::vector<std::string> environment(const Settings &settings)
{
	std::vector<std::string> env;
	for (char **e = environ; *e; e++) {
		std::string kv = *e;
		std::string key = kv.substr(0, kv.find('='));
		// The inherited value of a key named in settings is dropped here; the last loop adds the
		// new one, or nothing for "-".
		if (!settings.count(key) && key != "LD_PRELOAD")
			env.push_back(kv);
	}
	// Without a virtual digitizer (on the real kernel) the tool meets the
	// kernel's own nodes.
	std::string preload = PENDISPLAY_VIRTUAL_LIBRARY;
	// The virtual library stays first in the list, so its definitions are found before those of a
	// library that was already preloaded.
	if (const char *p = getenv("LD_PRELOAD"))
		preload += std::string(preload.empty() ? "" : " ") + p;
	if (!preload.empty())
		env.push_back("LD_PRELOAD=" + preload);
	for (auto &[k, v] : settings)
		if (v != "-")
			env.push_back(k + "=" + v);
	return env;
}

bool wait_for(const std::string &path, const std::string &text, int timeout_ms)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	// The end of the tool is not noticed here, so text that never comes costs the full timeout.
	while (std::chrono::steady_clock::now() < end) {
		if (read_file(path).find(text) != std::string::npos)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

} // namespace

const Settings replaying = {
	{"PENDISPLAY_VIRTUAL_REPLAY", PENDISPLAY_DATA "/handwriting.rec"},
	{"PENDISPLAY_VIRTUAL_DELAY_MS", "200"},
};

Settings with(Settings base, const Settings &more)
{
	for (auto &[k, v] : more)
		base[k] = v;
	return base;
}

ToolProcess::ToolProcess(const std::vector<std::string> &args, const Settings &settings,
			 const std::string &stdout_path, const std::string &workdir)
{
	out_path_ = stdout_path.empty() ? dir_.path() + "/out" : stdout_path;
	err_path_ = dir_.path() + "/err";
	std::vector<std::string> env = environment(settings);
	std::vector<char *> argv{const_cast<char *>(PENDISPLAY_TOOL)};
	// argv and envp only borrow the strings of args and env, which must stay unchanged until the
	// child has started.
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	// File actions run in the order they were added, so a relative stdout_path is still opened
	// from the caller's directory.
	if (!workdir.empty())
		posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
	// After a failed spawn pid_ is -1: nothing is signalled or waited for, and finish() reports
	// status -1.
	if (posix_spawn(&pid_, PENDISPLAY_TOOL, &actions, nullptr, argv.data(), envp.data()) != 0)
		pid_ = -1;
	posix_spawn_file_actions_destroy(&actions);
}

ToolProcess::~ToolProcess()
{
	// Once finish() has reaped the child its pid may belong to another process, so only an
	// unreaped child is killed.
	if (pid_ > 0 && status_ < 0) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
}

void ToolProcess::signal(int sig) const
{
	if (pid_ > 0)
		kill(pid_, sig);
}

bool ToolProcess::wait_for_err(const std::string &text, int timeout_ms) const
{
	return wait_for(err_path_, text, timeout_ms);
}

bool ToolProcess::wait_for_out(const std::string &text, int timeout_ms) const
{
	// Polls through out() rather than wait_for(), so a pipe or device as stdout_path is not read
	// and the wait times out.
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (std::chrono::steady_clock::now() < end) {
		if (out().find(text) != std::string::npos)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

std::string ToolProcess::out() const
{
	// A device or a pipe in its place would read for ever.
	struct stat st;
	if (stat(out_path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return "";
	return read_file(out_path_);
}
std::string ToolProcess::err() const { return read_file(err_path_); }

ToolRun ToolProcess::finish(int timeout_ms)
{
	ToolRun r{-1, "", ""};
	// A second call finds status_ set, skips the wait and only reads the files again.
	if (pid_ > 0 && status_ < 0) {
		auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		int status = 0;
		while (waitpid(pid_, &status, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > end) {
				kill(pid_, SIGKILL);
				waitpid(pid_, &status, 0);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137, also when the
		// timeout above sent it.
		status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	r.status = status_;
	r.out = out();
	r.err = err();
	return r;
}

ToolRun tool(const std::vector<std::string> &args, const Settings &settings, const std::string &workdir)
{
	return ToolProcess(args, settings, "", workdir).finish();
}

size_t lines_of(const std::string &text, const std::string &prefix)
{
	size_t n = 0;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		n += line.rfind(prefix, 0) == 0;
	return n;
}

std::vector<PointLine> point_lines(const std::string &out)
{
	std::vector<PointLine> points;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		PointLine p;
		char rest;
		// The final %c catches trailing text: "12.5 1930 400 812" converts 4 fields and is kept,
		// while "12.5 1930 400 812 x" converts 5 and is not.
		if (sscanf(line.c_str(), "%lf %d %d %d %c", &p.ms, &p.x, &p.y, &p.pressure, &rest) == 4)
			points.push_back(p);
	}
	return points;
}

ToolRun tool_as(unsigned uid, const std::vector<std::string> &args, const Settings &settings)
{
	TempDir dir;
	chmod(dir.path().c_str(), 0777);
	std::string out = dir.path() + "/out", err = dir.path() + "/err";
	std::vector<std::string> env = environment(settings);
	std::vector<char *> argv{const_cast<char *>(PENDISPLAY_TOOL)};
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		// Only async-signal-safe calls from here to exec.
		int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
		int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
		// The groups go first, because after setuid() to an ordinary user the process may no
		// longer change them. A failed step shows up as status 125, a failed execve() as 126.
		if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || setgroups(0, nullptr) != 0 ||
		    setgid(uid) != 0 || setuid(uid) != 0)
			_exit(125);
		execve(PENDISPLAY_TOOL, argv.data(), envp.data());
		_exit(126);
	}
	ToolRun r{-1, "", ""};
	int status = 0;
	if (pid > 0 && waitpid(pid, &status, 0) == pid)
		r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.out = read_file(out);
	r.err = read_file(err);
	return r;
}
