// posix_spawn with standard output and error into files: no fork of a threaded test process.
#include "process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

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

} // namespace

ProcessRun run_process(const std::string &path, const std::vector<std::string> &args,
		       const std::map<std::string, std::string> &settings, const std::string &preload)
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
	if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
		int status;
		waitpid(pid, &status, 0);
		r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	posix_spawn_file_actions_destroy(&actions);
	r.out = read_file(out);
	r.err = read_file(err);
	return r;
}
