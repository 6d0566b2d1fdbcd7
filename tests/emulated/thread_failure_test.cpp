// A failed reader-thread creation is reported and retried by the next attach.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#include "attached_pen.h"
#include "pen_collector.h"

namespace {

std::atomic<int> refusals{0};

} // namespace

// Stands in for libc's pthread_create for the whole process; refuses while
// refusals is positive.
extern "C" int pthread_create(pthread_t *t, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
	using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
	static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
	if (refusals > 0) {
		refusals--;
		return EAGAIN;
	}
	return real(t, attr, start, arg);
}

TEST(ReaderThreadCreation, FailureIsReportedAndRetried)
{
	refusals = 1;
	AttachedPen device;
	EXPECT_EQ(device.first.result, 1);
	EXPECT_NE(device.first.output.out.find("线程创建失败!/n+++++++DS_ATTACHED=/dev/hidraw3\n"), std::string::npos)
		<< device.first.output.out;
	EXPECT_EQ(is_firtStartupTimer, 1);

	Attach retry = attach();
	EXPECT_EQ(retry.result, 1);
	EXPECT_NE(retry.output.out.find("线程创建成功!/n+++++++DS_ATTACHED=/dev/hidraw3\n"), std::string::npos)
		<< retry.output.out;
	EXPECT_EQ(is_firtStartupTimer, 0);

	PenCollector collector("retried");
	capture_output([&] { RegisterEvents(collector.record()); });
	device.pen.inject(test_pen::report(0, 0, 1));
	EXPECT_EQ(collector.wait_for(1).size(), 1u);
}
