// posix_spawn with standard output and error into files: no fork of a threaded test process.
#include "process_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "output_capture.h"
#include "stub_xrandr.h"

extern char **environ;

namespace {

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
		env.push_back(k + "=" + v);
	return env;
}

// Waits for the child: SIGINT at interrupt_after_ms (when not 0), SIGKILL
// after a minute.
int wait_for_exit(pid_t pid, int interrupt_after_ms)
{
	auto start = std::chrono::steady_clock::now();
	bool interrupted = false;
	for (;;) {
		int status;
		if (waitpid(pid, &status, WNOHANG) == pid)
			return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
				  .count();
		if (interrupt_after_ms && !interrupted && ms >= interrupt_after_ms) {
			kill(pid, SIGINT);
			interrupted = true;
		}
		if (ms >= 60000)
			kill(pid, SIGKILL);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

} // namespace

ProcessRun run_process(const std::string &path, const std::vector<std::string> &args,
		       const std::map<std::string, std::string> &settings, const std::string &preload,
		       int interrupt_after_ms)
{
	TempDir dir;
	std::vector<std::string> env = child_environment(settings, preload);
	std::vector<char *> argv{const_cast<char *>(path.c_str())};
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	std::string out = dir.path() + "/out", err = dir.path() + "/err";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	fflush(stdout);
	fflush(stderr);
	pid_t pid;
	ProcessRun r{-1, "", ""};
	if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
		r.status = wait_for_exit(pid, interrupt_after_ms);
	posix_spawn_file_actions_destroy(&actions);
	r.out = read_file(out);
	r.err = read_file(err);
	return r;
}
