// posix_spawn with standard output and error into files (no fork of a threaded test process), fork only to change the user.
#include "process_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "output_capture.h"
#include "restartable.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Inherited variables that nothing overrides come first, then LD_PRELOAD, then the settings. A key
// in settings drops the inherited entry, so a value of "-", which is not added back, removes the
// variable.
std::vector<std::string> child_environment(const std::map<std::string, std::string> &settings,
					   const std::string &preload, bool inherit)
{
	std::vector<std::string> env;
	for (char **e = inherit ? environ : nullptr; e && *e; e++) {
		std::string kv = *e;
		std::string key = kv.substr(0, kv.find('='));
		if (!settings.count(key) && !(key == "LD_PRELOAD" && !preload.empty()))
			env.push_back(kv);
	}
	if (!preload.empty()) {
		std::string list = preload;
		// With preload a.so and an inherited b.so the child gets "a.so b.so".
		if (const char *p = getenv("LD_PRELOAD"); p && inherit)
			list += std::string(" ") + p;
		env.push_back("LD_PRELOAD=" + list);
	}
	for (auto &[k, v] : settings)
		if (v != "-")
			env.push_back(k + "=" + v);
	return env;
}

// A device or a pipe in place of the file would read for ever: "".
std::string read_output(const std::string &path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return "";
	return read_file(path);
}

bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms)
{
	// Rereads the whole file every 20 ms; a timeout of 0 returns false without looking.
	auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
	while (Clock::now() < end) {
		if (read_output(path).find(text) != std::string::npos)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

int exit_status(int status)
{
	// An exit with 3 gives 3, a death by SIGKILL (9) gives 137.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child's status once it has ended within timeout_ms; -1 while it
// runs, -2 when it is no child of this process.
int reap(pid_t pid, int timeout_ms)
{
	auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		int status;
		// WNOHANG returns 0 while the child runs. The check comes before the deadline, so a
		// timeout of 0 still looks once, which running() relies on.
		pid_t rc = waitpid_restarting(pid, &status, WNOHANG);
		if (rc == pid)
			return exit_status(status);
		if (rc < 0)
			return -2;
		if (Clock::now() >= end)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

} // namespace

SpawnedProcess::SpawnedProcess(const std::string &path, const std::vector<std::string> &args,
			       const SpawnOptions &options)
{
	out_path_ = options.stdout_path.empty() ? dir_.path() + "/out" : options.stdout_path;
	err_path_ = options.stderr_path.empty() ? dir_.path() + "/err" : options.stderr_path;
	own_group_ = options.own_group;
	std::vector<std::string> env = child_environment(options.settings, options.preload, options.inherit_environment);
	// argv and envp only point into path, args and env, which must stay alive and unchanged until
	// the child has been started.
	std::vector<char *> argv{const_cast<char *>(path.c_str())};
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	fflush(nullptr);
	if (options.uid >= 0)
		fork_as(path, argv.data(), envp.data(), options);
	else
		spawn(path, argv.data(), envp.data(), options);
	// The child may not have made its group yet when a signal goes to it.
	if (pid_ > 0 && own_group_)
		setpgid(pid_, pid_);
}

void SpawnedProcess::spawn(const std::string &path, char **argv, char **envp, const SpawnOptions &options)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The actions run in the order added: the closes follow the opens, so a descriptor in closed
	// ends up shut, and the folder changes last, so relative output paths are taken from this
	// process's folder.
	if (!options.stdin_path.empty())
		posix_spawn_file_actions_addopen(&actions, 0, options.stdin_path.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	for (int fd : options.closed)
		posix_spawn_file_actions_addclose(&actions, fd);
	if (!options.workdir.empty())
		posix_spawn_file_actions_addchdir_np(&actions, options.workdir.c_str());
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	if (options.own_group) {
		posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
		// Group 0 means a new group numbered as the child's pid, which is why kill(-pid_) reaches
		// it.
		posix_spawnattr_setpgroup(&attributes, 0);
	}
	if (posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp) != 0)
		pid_ = -1;
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
}

// posix_spawn cannot change the user: fork, and keep to async-signal-safe
// calls until exec.
void SpawnedProcess::fork_as(const std::string &path, char **argv, char **envp, const SpawnOptions &options)
{
	chmod(dir_.path().c_str(), 0777);
	const char *out = out_path_.c_str(), *err = err_path_.c_str(), *program = path.c_str();
	const char *in = options.stdin_path.empty() ? nullptr : options.stdin_path.c_str();
	const char *workdir = options.workdir.empty() ? nullptr : options.workdir.c_str();
	// The user's id doubles as its group's, as for nobody and nogroup.
	uid_t uid = uid_t(options.uid), saved = options.keep_root ? 0 : uid;
	gid_t gid = gid_t(options.uid), saved_gid = options.keep_root ? 0 : gid;
	bool own_group = options.own_group;
	pid_ = fork();
	if (pid_ != 0)
		return;
	if (own_group)
		setpgid(0, 0);
	int i = in ? open(in, O_RDONLY) : 0;
	int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	// 125 marks a failed set-up and 126 a failed exec; both reach the caller as ordinary exit
	// statuses.
	if (i < 0 || o < 0 || e < 0 || (in && dup2(i, 0) < 0) || dup2(o, 1) < 0 || dup2(e, 2) < 0)
		_exit(125);
	// The groups go before the user id: once root is given up, the kernel would refuse to change
	// them. With uid 65534, keep_root leaves the effective and saved ids at 0; without it all
	// three are 65534 and root cannot be regained.
	if (setgroups(0, nullptr) != 0 || setresgid(gid, saved_gid, saved_gid) != 0 ||
	    setresuid(uid, saved, saved) != 0 || (workdir && chdir(workdir) != 0))
		_exit(125);
	execve(program, argv, envp);
	_exit(126);
}

SpawnedProcess::~SpawnedProcess()
{
	// A status_ of 0 or more means the child was reaped and its pid may belong to another process
	// by now. This body runs before dir_ is destroyed, so the child is dead before its folder
	// goes.
	if (pid_ > 0 && status_ < 0) {
		kill(own_group_ ? -pid_ : pid_, SIGKILL);
		waitpid_restarting(pid_, nullptr, 0);
	}
}

void SpawnedProcess::signal(int sig) const
{
	if (pid_ > 0 && status_ < 0)
		kill(own_group_ ? -pid_ : pid_, sig);
}

int SpawnedProcess::wait(int timeout_ms)
{
	// waitpid hands out a status only once, so the first one seen is kept for later calls.
	if (pid_ <= 0 || status_ >= 0)
		return status_;
	int status = reap(pid_, timeout_ms);
	if (status >= 0)
		status_ = status;
	return status_;
}

int SpawnedProcess::stop(int sig, int timeout_ms)
{
	signal(sig);
	int status = wait(timeout_ms);
	// finish(0) kills and reaps the child, but the caller still gets -1; status() then tells how
	// it ended, such as 137.
	if (status < 0)
		finish(0);
	return status;
}

ProcessRun SpawnedProcess::finish(int timeout_ms)
{
	// After SIGKILL the wait has no time limit. The output is read last, when the child can write
	// no more.
	if (wait(timeout_ms) < 0 && pid_ > 0) {
		kill(own_group_ ? -pid_ : pid_, SIGKILL);
		int status = 0;
		waitpid_restarting(pid_, &status, 0);
		status_ = exit_status(status);
	}
	return {status_, out(), err()};
}

std::string SpawnedProcess::out() const
{
	return read_output(out_path_);
}

std::string SpawnedProcess::err() const
{
	return read_output(err_path_);
}

bool SpawnedProcess::wait_for_out(const std::string &text, int timeout_ms) const
{
	return wait_for_text(out_path_, text, timeout_ms);
}

bool SpawnedProcess::wait_for_err(const std::string &text, int timeout_ms) const
{
	return wait_for_text(err_path_, text, timeout_ms);
}

ProcessRun run_process(const std::string &path, const std::vector<std::string> &args,
		       const std::map<std::string, std::string> &settings, const std::string &preload,
		       int interrupt_after_ms)
{
	SpawnOptions options;
	options.settings = settings;
	options.preload = preload;
	SpawnedProcess child(path, args, options);
	// The wait returns early if the program ends first, and then no SIGINT is sent.
	if (interrupt_after_ms && child.wait(interrupt_after_ms) < 0)
		child.signal(SIGINT);
	return child.finish(60000);
}

int wait_for_exit(pid_t pid, int timeout_ms)
{
	int status = reap(pid, timeout_ms);
	// A -2 from reap becomes -1 without a kill, since the pid is no child of this process.
	if (status != -1)
		return status < 0 ? -1 : status;
	kill(pid, SIGKILL);
	waitpid_restarting(pid, nullptr, 0);
	return -1;
}

bool ended(pid_t pid)
{
	auto gone = [pid] {
		std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
		std::string text;
		if (!std::getline(stat, text))
			return true;
		// The line reads like "42 (my) app) Z 1": the name may itself hold a bracket, so the last
		// one is sought, and the state letter stands two characters after it.
		size_t close = text.rfind(')');
		return close != std::string::npos && text.substr(close + 2, 1) == "Z";
	};
	// Sleeps at most 200 times 10 ms, about 2 seconds, then looks once more for the answer.
	for (int i = 0; i < 200 && !gone(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	return gone();
}
