// Saves the profiling timer and SIGPROF's action, and puts both back when the test is done.
#ifndef PENDISPLAY_TEST_PROFILING_TIMER_GUARD_H
#define PENDISPLAY_TEST_PROFILING_TIMER_GUARD_H

#include <csignal>
#include <sys/time.h>

// The countdown's init_sigaction and init_time change both for the whole
// process; a test that runs them leaves the next one what it found.
class ProfilingTimerGuard {
public:
	ProfilingTimerGuard()
	{
		sigaction(SIGPROF, nullptr, &action_);
		getitimer(ITIMER_PROF, &timer_);
	}
	~ProfilingTimerGuard()
	{
		// The timer first: a tick after the handler is gone would end
		// the process with SIGPROF's default action.
		setitimer(ITIMER_PROF, &timer_, nullptr);
		sigaction(SIGPROF, &action_, nullptr);
	}
	ProfilingTimerGuard(const ProfilingTimerGuard &) = delete;
	ProfilingTimerGuard &operator=(const ProfilingTimerGuard &) = delete;

private:
	struct sigaction action_ = {};
	itimerval timer_ = {};
};

#endif
