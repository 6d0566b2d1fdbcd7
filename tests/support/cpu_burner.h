// A thread that keeps a core busy, so that a profiling timer, which counts CPU time, keeps firing.
#ifndef PENDISPLAY_TEST_CPU_BURNER_H
#define PENDISPLAY_TEST_CPU_BURNER_H

#include <atomic>
#include <thread>

class CpuBurner {
public:
	CpuBurner()
		: thread_([this] {
			  volatile unsigned long spin = 0;
			  while (!stop_)
				  spin = spin + 1;
		  })
	{
	}
	~CpuBurner() { stop(); }
	void stop()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
	}

private:
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

#endif
