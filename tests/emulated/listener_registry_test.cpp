// The listener registry: stack order, the floor of one entry, overflow, and its guarantees to the reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "attached_pen.h"
#include "pen_collector.h"

namespace {

// Exercises the global listener stack, first through its bare append, remove and take calls, then
// through RegisterEvents and UnregisterEvents with a pen attached. Injected reports travel to the
// reader thread, which calls the callback of the top record, so the later cases check which record
// gets a point and when a removed one may be freed. The registry is shared by the whole process
// and several cases count from an empty one. gate and self_calls are not reset either, so their
// cases cannot run twice in one process.
void ignore(tagPEN_POINT *, const char *) {}

tagLISTENER_GROUP make(const char *name)
{
	return {ignore, nullptr, name};
}

} // namespace

TEST(ListenerRegistry, StackWithAFloorOfOne)
{
	tagLISTENER_GROUP a = make("A"), b = make("B");
	EXPECT_EQ(GetListernerGroupSize(), 0);
	removeListerner();
	EXPECT_EQ(GetListernerGroupSize(), 0);

	struct Step {
		char op; // + push A, b push B, - remove
		int size;
		tagLISTENER_GROUP *top;
	};
	// The second row removes at size 1 and still expects A, whereas the removal before any push
	// left 0. After the rows 'b' and '+' the stack is A, B, A, so the next two removals uncover B
	// and then A.
	const Step steps[] = {
		{'+', 1, &a},
		{'-', 1, &a},
		{'b', 2, &b},
		{'-', 1, &a},
		{'-', 1, &a},
		{'b', 2, &b},
		{'+', 3, &a},
		{'-', 2, &b},
		{'-', 1, &a},
	};
	for (const Step &s : steps) {
		if (s.op == '+')
			appendListerner(&a);
		else if (s.op == 'b')
			appendListerner(&b);
		else
			removeListerner();
		EXPECT_EQ(GetListernerGroupSize(), s.size) << s.op;
		EXPECT_EQ(takeListerner(), s.top) << s.op;
	}
	// A removed record lingers in its slot until a push overwrites it.
	EXPECT_EQ(g_listerner_list.slots[2], &a);
}

TEST(ListenerRegistry, FullTableStoresNothingMore)
{
	// One record more than the table holds, each with its own address: had the extra push replaced
	// the last slot, the size would still be 1024 but the top would differ.
	std::vector<tagLISTENER_GROUP> records(1025, make("r"));
	for (int i = 0; i < 1024; i++)
		appendListerner(&records[size_t(i)]);
	EXPECT_EQ(GetListernerGroupSize(), 1024);
	EXPECT_EQ(takeListerner(), &records[1023]);

	appendListerner(&records[1024]);
	EXPECT_EQ(GetListernerGroupSize(), 1024);
	EXPECT_EQ(takeListerner(), &records[1023]);
}

TEST(RegisterEvents, PushesPopsAndPrintsTheNamedRecord)
{
	AttachedPen device;
	tagLISTENER_GROUP a = make("A"), b = make("B");
	Captured out = capture_output([&] {
		EXPECT_EQ(RegisterEvents(&a), 0);
		EXPECT_EQ(RegisterEvents(&b), 0);
		EXPECT_EQ(UnregisterEvents(&a), 0); // removes B, the top
		EXPECT_EQ(UnregisterEvents(&a), 0); // the floor: A stays
		EXPECT_EQ(RegisterEvents(&a), 0);   // twice: two entries
	});
	// The printed name is that of the argument, not of the record removed: the first unregistering
	// prints A while B leaves the stack.
	EXPECT_EQ(out.out, "RegisterEvents listener_group->userData = A\n"
			   "RegisterEvents listener_group->userData = B\n"
			   "UnregisterEvents listener_group->userData = A\n"
			   "UnregisterEvents listener_group->userData = A\n"
			   "RegisterEvents listener_group->userData = A\n");
	EXPECT_EQ(GetListernerGroupSize(), 2);
	EXPECT_EQ(takeListerner(), &a);
}

TEST(RegisterEvents, ReportsAFullRegistry)
{
	AttachedPen device;
	// One record serves for all pushes, since duplicates take a slot each.
	tagLISTENER_GROUP r = make("r");
	capture_output([&] {
		for (int i = 0; i < 1024; i++)
			ASSERT_EQ(RegisterEvents(&r), 0);
		EXPECT_EQ(RegisterEvents(&r), 2);
	});
	EXPECT_EQ(GetListernerGroupSize(), 1024);
}

TEST(RegisterEvents, TheNewestRecordReceivesThePoints)
{
	AttachedPen device;
	PenCollector first("first"), second("second");
	capture_output([&] {
		RegisterEvents(first.record());
		RegisterEvents(second.record());
	});
	device.pen.inject(test_pen::report(0, 0, 1));
	// Waiting here keeps the order fixed: unregistering before this delivery could send the first
	// report to the record below.
	ASSERT_EQ(second.wait_for(1).size(), 1u);

	capture_output([&] { UnregisterEvents(second.record()); });
	device.pen.inject(test_pen::report(0, 0, 2));
	auto points = first.wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.pressure, 2);
	EXPECT_EQ(points[0].user_data, "first");
	EXPECT_EQ(second.count(), 1u);
}

namespace {

// A callback that holds the reader inside it until released.
struct Gate {
	std::atomic<bool> entered{false};
	std::atomic<bool> released{false};
	std::atomic<int> calls{0};
};
Gate gate;

void held_callback(tagPEN_POINT *, const char *)
{
	gate.calls++;
	gate.entered = true;
	while (!gate.released)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(UnregisterEvents, WaitsForTheDeliveryInProgress)
{
	AttachedPen device;
	// Keeps held off the floor. As the only entry it would stay registered after UnregisterEvents,
	// and the reader would go on using it once deleted.
	tagLISTENER_GROUP bottom = make("bottom");
	auto *held = new tagLISTENER_GROUP{held_callback, nullptr, "held"};
	capture_output([&] {
		RegisterEvents(&bottom);
		RegisterEvents(held);
	});
	device.pen.inject(test_pen::report(1, 1, 1));
	while (!gate.entered)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));

	std::atomic<bool> returned{false};
	// UnregisterEvents blocks until the gate opens, so it needs a thread of its own while this one
	// opens it.
	std::thread host([&] {
		OutputCapture quiet;
		UnregisterEvents(held);
		returned = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// Not an ASSERT: leaving here would destroy a joinable thread, which ends the process, with
	// the callback still held.
	EXPECT_FALSE(returned) << "returned while the callback still ran";
	gate.released = true;
	host.join();
	EXPECT_TRUE(returned);

	// Freed right away: a later delivery to it would be a use after free.
	delete held;
	device.pen.inject(test_pen::report(2, 2, 2));
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(gate.calls, 1);
}

namespace {

PenCollector *pushed_from_callback;
std::atomic<int> self_calls{0};

void registering_callback(tagPEN_POINT *, const char *)
{
	// Runs on the reader thread: registering and unregistering here must
	// neither deadlock nor wait for this very delivery.
	if (self_calls++ == 0) {
		// Static, so that the record outlives the callback that registers it.
		static tagLISTENER_GROUP extra = make("extra");
		RegisterEvents(&extra);
		UnregisterEvents(&extra);
		RegisterEvents(pushed_from_callback->record());
	}
}

} // namespace

TEST(RegisterEvents, FromInsideTheCallback)
{
	AttachedPen device;
	PenCollector next("next");
	pushed_from_callback = &next;
	tagLISTENER_GROUP self = {registering_callback, nullptr, "self"};
	// Captures until the test ends, because the callback prints from the reader thread too.
	OutputCapture quiet;
	RegisterEvents(&self);
	device.pen.inject(test_pen::report(1, 1, 1));
	device.pen.inject(test_pen::report(2, 2, 2));
	auto points = next.wait_for(1);
	ASSERT_EQ(points.size(), 1u);
	EXPECT_EQ(points[0].point.pressure, 2) << "the next report goes to the new record";
	EXPECT_EQ(self_calls, 1);
}

namespace {

std::atomic<long> mismatches{0};
std::atomic<long> deliveries{0};

// Each callback accepts only its own record's name, so a callback paired with the other record's
// user data counts as a mismatch.
void expect_a(tagPEN_POINT *, const char *user_data)
{
	deliveries++;
	if (std::string(user_data) != "A")
		mismatches++;
}

void expect_b(tagPEN_POINT *, const char *user_data)
{
	deliveries++;
	if (std::string(user_data) != "B")
		mismatches++;
}

} // namespace

TEST(RegisterEvents, CallbackAndUserDataComeFromOneRecordUnderChurn)
{
	AttachedPen device;
	// Stays at the bottom throughout, so each unregistering in the loop removes the B just pushed.
	tagLISTENER_GROUP a = {expect_a, nullptr, "A"};
	capture_output([&] { RegisterEvents(&a); });

	std::atomic<bool> done{false};
	std::thread feeder([&] {
		while (!done) {
			device.pen.inject(test_pen::report(1, 2, 3));
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
	});
	// Churn until both enough rounds and enough deliveries have happened,
	// however fast or slow the machine.
	auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	capture_output([&] {
		for (int i = 0; (i < 3000 || deliveries < 300) && std::chrono::steady_clock::now() < give_up; i++) {
			auto *b = new tagLISTENER_GROUP{expect_b, nullptr, "B"};
			RegisterEvents(b);
			UnregisterEvents(b);
			delete b;
		}
	});
	done = true;
	feeder.join();
	EXPECT_EQ(mismatches, 0);
	// Guards against an empty success: if the time limit ended the loop early, zero mismatches
	// would prove little.
	EXPECT_GE(deliveries, 300);
}
