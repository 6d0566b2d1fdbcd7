// Runs a program as a separate process (with the virtual digitizer preloaded, as another user, in a group of its own) and collects its output.
#ifndef PENDISPLAY_TEST_PROCESS_RUN_H
#define PENDISPLAY_TEST_PROCESS_RUN_H

#include <sys/types.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

struct ProcessRun {
	int status; // exit status, 128 + signal, or -1 when it did not start
	std::string out, err;
};

struct SpawnOptions {
	// Added to (or replacing) this process's environment; a value "-"
	// removes the variable.
	std::map<std::string, std::string> settings;
	// false: the settings are the child's whole environment.
	bool inherit_environment = true;
	// Goes first in LD_PRELOAD.
	std::string preload;
	// Where standard output and error go; by default files of their own.
	std::string stdout_path, stderr_path;
	// Where standard input comes from; by default this process's.
	std::string stdin_path;
	// Standard descriptors (0, 1, 2) the child starts without, as after
	// 'command >&-'.
	std::vector<int> closed;
	// Where the child starts; by default here.
	std::string workdir;
	// Another user (and group) to run as, the way a user without root
	// does; by default this one.
	int uid = -1;
	// With uid: the real ids are the user's while the effective ones stay
	// root's, as for a set-user-id program (seatd-launch starts its seat
	// daemon as root and drops to the real user for the command).
	bool keep_root = false;
	// A process group of its own, which signal() and the end signal whole:
	// for a program that starts others (a compositor, its Xwayland).
	bool own_group = false;
};

// A program running in the background, its output going to files. A child
// still running at the end is killed.
class SpawnedProcess {
public:
	SpawnedProcess(const std::string &path, const std::vector<std::string> &args,
		       const SpawnOptions &options = {});
	~SpawnedProcess();
	SpawnedProcess(const SpawnedProcess &) = delete;
	SpawnedProcess &operator=(const SpawnedProcess &) = delete;

	pid_t pid() const { return pid_; }
	void signal(int sig) const;
	// Waits up to timeout_ms for the exit: its status, or -1 while it runs.
	int wait(int timeout_ms);
	bool running() { return pid_ > 0 && wait(0) < 0; }
	// The exit status a wait saw; -1 while none has.
	int status() const { return status_; }
	// Sends the signal and waits up to timeout_ms for the exit: its status,
	// or -1 when it would not end (it is killed then).
	int stop(int sig = SIGTERM, int timeout_ms = 5000);
	// Waits for the end (killing it after timeout_ms) and collects.
	ProcessRun finish(int timeout_ms = 30000);
	// Standard output; "" when it went to a device or a pipe, which would
	// read for ever.
	std::string out() const;
	std::string err() const;
	// Waits until text shows in standard output (or error); false after
	// timeout_ms.
	bool wait_for_out(const std::string &text, int timeout_ms = 10000) const;
	bool wait_for_err(const std::string &text, int timeout_ms = 10000) const;

private:
	void spawn(const std::string &path, char **argv, char **envp, const SpawnOptions &options);
	void fork_as(const std::string &path, char **argv, char **envp, const SpawnOptions &options);

	TempDir dir_;
	std::string out_path_, err_path_;
	pid_t pid_ = -1;
	int status_ = -1;
	bool own_group_ = false;
};

// Runs the program to its end. With interrupt_after_ms it gets SIGINT that
// long after it started. A child still running after a minute is killed.
ProcessRun run_process(const std::string &path, const std::vector<std::string> &args,
		       const std::map<std::string, std::string> &settings = {}, const std::string &preload = "",
		       int interrupt_after_ms = 0);

// Waits for a child this process forked itself: its exit status, 128 +
// signal, or -1 when it is no child or had not ended within timeout_ms
// (it is killed then).
int wait_for_exit(pid_t pid, int timeout_ms = 10000);

// Whether a process, a child or not, has ended: a process killed with its
// group dies a moment after kill() returns, a zombie nobody but init will
// reap counts as ended.
bool ended(pid_t pid);

#endif
