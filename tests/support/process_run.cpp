// posix_spawn with standard output and error into files: no fork of a threaded test process.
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
#include <thread>

#include "output_capture.h"
#include "restartable.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> child_environment(const std::map<std::string, std::string> &settings,
					   const std::string &preload)
{
	std::vector<std::string> env;
	for (char **e = environ; *e; e++) {
		std::string kv = *e;
		std::string key = kv.substr(0, kv.find('='));
		if (!settings.count(key) && !(key == "LD_PRELOAD" && !preload.empty()))
			env.push_back(kv);
	}
	if (!preload.empty()) {
		std::string list = preload;
		if (const char *p = getenv("LD_PRELOAD"))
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
	auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
	while (Clock::now() < end) {
		if (read_output(path).find(text) != std::string::npos)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

} // namespace

SpawnedProcess::SpawnedProcess(const std::string &path, const std::vector<std::string> &args,
			       const SpawnOptions &options)
{
	out_path_ = options.stdout_path.empty() ? dir_.path() + "/out" : options.stdout_path;
	err_path_ = options.stderr_path.empty() ? dir_.path() + "/err" : options.stderr_path;
	std::vector<std::string> env = child_environment(options.settings, options.preload);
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
}

void SpawnedProcess::spawn(const std::string &path, char **argv, char **envp, const SpawnOptions &options)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	for (int fd : options.closed)
		posix_spawn_file_actions_addclose(&actions, fd);
	if (!options.workdir.empty())
		posix_spawn_file_actions_addchdir_np(&actions, options.workdir.c_str());
	if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp) != 0)
		pid_ = -1;
	posix_spawn_file_actions_destroy(&actions);
}

// posix_spawn cannot change the user: fork, and keep to async-signal-safe
// calls until exec.
void SpawnedProcess::fork_as(const std::string &path, char **argv, char **envp, const SpawnOptions &options)
{
	chmod(dir_.path().c_str(), 0777);
	const char *out = out_path_.c_str(), *err = err_path_.c_str(), *program = path.c_str();
	const char *workdir = options.workdir.empty() ? nullptr : options.workdir.c_str();
	uid_t uid = uid_t(options.uid);
	pid_ = fork();
	if (pid_ != 0)
		return;
	int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || setgroups(0, nullptr) != 0 || setgid(uid) != 0 ||
	    setuid(uid) != 0 || (workdir && chdir(workdir) != 0))
		_exit(125);
	execve(program, argv, envp);
	_exit(126);
}

SpawnedProcess::~SpawnedProcess()
{
	if (pid_ > 0 && status_ < 0) {
		kill(pid_, SIGKILL);
		waitpid_restarting(pid_, nullptr, 0);
	}
}

void SpawnedProcess::signal(int sig) const
{
	if (pid_ > 0 && status_ < 0)
		kill(pid_, sig);
}

int SpawnedProcess::wait(int timeout_ms)
{
	if (pid_ <= 0 || status_ >= 0)
		return status_;
	auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		int status;
		if (waitpid_restarting(pid_, &status, WNOHANG) == pid_) {
			status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			return status_;
		}
		if (Clock::now() >= end)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

ProcessRun SpawnedProcess::finish(int timeout_ms)
{
	if (wait(timeout_ms) < 0 && pid_ > 0) {
		kill(pid_, SIGKILL);
		int status = 0;
		waitpid_restarting(pid_, &status, 0);
		status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
	if (interrupt_after_ms && child.wait(interrupt_after_ms) < 0)
		child.signal(SIGINT);
	return child.finish(60000);
}
