// How the reader behaves beyond decoding: its idle cost, callbacks that unregister themselves, Qt events, 32-bit wrap.
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "attached_pen.h"
#include "pen_collector.h"

using namespace std::chrono_literals;

namespace {

double thread_cpu_seconds(pthread_t t)
{
	clockid_t clock;
	if (pthread_getcpuclockid(t, &clock) != 0)
		return -1;
	timespec ts;
	clock_gettime(clock, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Share of one core the reader thread uses over a while.
double reader_load(std::chrono::milliseconds over)
{
	double cpu = thread_cpu_seconds(thread);
	auto start = std::chrono::steady_clock::now();
	std::this_thread::sleep_for(over);
	double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return (thread_cpu_seconds(thread) - cpu) / wall;
}

} // namespace

TEST(ReaderConduct, IdlesWithoutSpinningWhenNoDeviceIsAttached)
{
	AttachedPen d;
	ASSERT_EQ(d.first.result, 1);
	d.pen.unplug();
	ASSERT_EQ(attach().result, 0);
	ASSERT_EQ(current_fd(), -1);
	// A 1 ms cycle costs about 1 % of a core; a spinning reader all of one.
	double load = reader_load(400ms);
	EXPECT_LT(load, 0.25) << "reader thread at " << load * 100 << " % of a core";
}

namespace {

struct SelfRemoving {
	tagLISTENER_GROUP record;
	std::atomic<int> calls{0};
	std::atomic<int> returned{0};
};
SelfRemoving *self_removing;

void remove_myself(tagPEN_POINT *, const char *)
{
	SelfRemoving &s = *self_removing;
	if (s.calls++ == 0) {
		UnregisterEvents(&s.record);
		s.returned++;
	}
}

} // namespace

TEST(ReaderConduct, ARecordThatUnregistersItselfInItsCallback)
{
	AttachedPen d;
	PenCollector bottom("bottom");
	SelfRemoving s;
	s.record = {remove_myself, nullptr, "self"};
	self_removing = &s;
	OutputCapture quiet;
	RegisterEvents(bottom.record());
	RegisterEvents(&s.record);
	d.pen.inject(test_pen::report(1, 1, 1));
	d.pen.inject(test_pen::report(2, 2, 2));
	// The second report reaches the record below once the first callback
	// has returned; a reader waiting for itself never gets there.
	auto points = bottom.wait_for(1, 3000);
	EXPECT_EQ(s.returned.load(), 1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.pressure, 2);
	EXPECT_EQ(s.calls.load(), 1);
}

namespace {

// An independent statement of the mapping: exact 128-bit arithmetic,
// then the low 32 bits read as signed.
int32_t reference_axis(unsigned raw, int32_t extent, int32_t origin, int full_scale)
{
	__int128 exact = __int128(raw) * extent / full_scale + origin;
	unsigned __int128 low = static_cast<unsigned __int128>(exact) & 0xffffffffu;
	uint32_t bits = uint32_t(low);
	return bits >= 0x80000000u ? -int32_t(~bits) - 1 : int32_t(bits);
}

void set_geometry(int32_t width, int32_t height, int32_t x, int32_t y)
{
	__atomic_store_n(&globel_expand_with, long(width), __ATOMIC_RELAXED);
	__atomic_store_n(&globel_expand_height, long(height), __ATOMIC_RELAXED);
	__atomic_store_n(&globel_primary_x, long(x), __ATOMIC_RELAXED);
	__atomic_store_n(&globel_primary_y, long(y), __ATOMIC_RELAXED);
}

} // namespace

TEST(ReaderConduct, MappingWrapsInThirtyTwoBits)
{
	AttachedPen d;
	PenCollector collector("wrap");
	capture_output([&] { RegisterEvents(collector.record()); });
	struct Row {
		int32_t width, height, x, y;
		uint16_t raw_x, raw_y;
	};
	const Row rows[] = {
		{1920, 1080, 1920, 0, 65535, 65535},
		{40000, 40000, 0, 0, 65535, 65535},     // the product passes 2^31
		{INT_MAX, INT_MAX, 0, 0, 65535, 65535}, // the quotient passes 2^31
		{INT_MAX, INT_MAX, INT_MAX, INT_MAX, 21691, 13563},
		{1920, 1080, INT_MAX, INT_MAX, 65535, 65535}, // the sum wraps to negative
		{1920, 1080, INT_MIN, INT_MIN, 0, 0},
		{-1920, -1080, INT_MIN, INT_MIN, 65535, 65535}, // wraps the other way
		{INT_MIN, INT_MIN, -5, -7, 12345, 54321},
	};
	for (const Row &r : rows) {
		set_geometry(r.width, r.height, r.x, r.y);
		size_t before = collector.count();
		d.pen.inject(test_pen::report(r.raw_x, r.raw_y, 5));
		auto points = collector.wait_for(before + 1);
		ASSERT_EQ(points.size(), before + 1);
		const PEN_POINT &p = points.back().point;
		EXPECT_EQ(p.x, reference_axis(r.raw_x, r.width, r.x, 21691))
			<< r.width << "x" << r.height << "+" << r.x << "+" << r.y << " raw " << r.raw_x;
		EXPECT_EQ(p.y, reference_axis(r.raw_y, r.height, r.y, 13563))
			<< r.width << "x" << r.height << "+" << r.x << "+" << r.y << " raw " << r.raw_y;
	}
}

namespace {

// Debian's Qt hands a posted event over under a lock of its own that
// ThreadSanitizer cannot see; the test's events are also handed over
// through this atomic, so that reading one on the reader thread is ordered
// after its making on the test's thread where the sanitizer can tell.
std::atomic<QEvent *> posted{nullptr};

class Counter : public QObject {
public:
	std::atomic<int> events{0};
	bool event(QEvent *e) override
	{
		if (e != posted.load(std::memory_order_acquire))
			return QObject::event(e);
		events++;
		return true;
	}
};

std::atomic<Counter *> on_reader;

void make_loop_on_reader(tagPEN_POINT *, const char *)
{
	if (on_reader.load())
		return;
	// A host's callback that sets up Qt on the reader thread: the loop
	// gives the thread its event dispatcher, the object lives there.
	// Both stay for the rest of the process, as the thread does.
	Counter *counter = new Counter;
	new QEventLoop(counter); // a child: reachable through the counter
	on_reader = counter;
}

} // namespace

TEST(ReaderConduct, AnObjectOnTheReaderThreadGetsItsPostedEvents)
{
	int argc = 1;
	char name[] = "host";
	char *argv[] = {name, nullptr};
	AttachedPen d;
	QCoreApplication app(argc, argv);
	tagLISTENER_GROUP record = {make_loop_on_reader, nullptr, "qt"};
	capture_output([&] { RegisterEvents(&record); });
	d.pen.inject(test_pen::report(1, 1, 1));
	for (int i = 0; i < 200 && !on_reader.load(); i++)
		std::this_thread::sleep_for(5ms);
	Counter *counter = on_reader.load();
	ASSERT_NE(counter, nullptr);
	ASSERT_NE(counter->thread()->eventDispatcher(), nullptr);

	// No reports flow: only the reader's own cycles can deliver them.
	for (int i = 1; i <= 5; i++) {
		QEvent *e = new QEvent(QEvent::User);
		posted.store(e, std::memory_order_release);
		QCoreApplication::postEvent(counter, e);
		for (int wait = 0; wait < 200 && counter->events.load() < i; wait++)
			std::this_thread::sleep_for(5ms);
		ASSERT_EQ(counter->events.load(), i) << "posted event " << i << " never processed";
	}
}
