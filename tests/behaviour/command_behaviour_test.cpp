// The command channel on the emulator and on the real kernel: mode reports, raw writes and reads, the feature probe.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "pen_on_backend.h"

using namespace std::chrono_literals;
using backend::Bytes;

namespace {

// Drives the command calls against a pen on either backend and checks both sides: what the call
// prints and returns, and what the device received. Where the two backends differ, in largest
// write and in the error for a refusal, the expected value is asked of the bed. Tests that call
// RecvData first hold the reader in the listener's callback, since it would otherwise take the
// report itself.
const std::string mode_echo_tail = "0x3  0x9  0x4  0x2  0x2  \n";

} // namespace

TEST(PenCommands, SetPenMouseBytesAsTheDeviceReceivesThem)
{
	struct Row {
		int flag;
		uint8_t selector;
		const char *selector_echo;
	};
	// Flag 0 gives selector 0x64, while 5 and -1 both give 0x67.
	const Row rows[] = {{0, 0x64, "0x64"}, {5, 0x67, "0x67"}, {-1, 0x67, "0x67"}};
	PenOnBackend d;
	size_t sent = 0;
	for (const Row &row : rows) {
		int result;
		Captured out = capture_output([&] { result = SetPenMouse(row.flag); });
		EXPECT_EQ(result, 0);
		EXPECT_EQ(out.out, "SetPenMouse flag=" + std::to_string(row.flag) + "\n0xffffff80  0x6  " +
					   row.selector_echo + "  " + mode_echo_tail + "SendData2 size:8\n");
		// The device's list keeps earlier writes, so the expected count grows by one per row; the
		// size check also catches a command sent twice.
		auto writes = d.pen.writes(++sent, 2000);
		ASSERT_EQ(writes.size(), sent) << "on the " << d.bed->name();
		EXPECT_EQ(writes.back(), (Bytes{0x80, 0x06, row.selector, 0x03, 0x09, 0x04, 0x02, 0x02}));
	}
}

// hidraw takes from 2 bytes up to what the device's transport carries.
TEST(PenCommands, SendDataLengths)
{
	PenOnBackend d;
	int largest = d.bed->largest_write();
	struct Row {
		int len;
		int result;
		int written; // the count in the last line
	};
	// Lengths below 2 or above the backend's limit fail with 1 and a printed size of -1. On the
	// kernel bed the edge is 4096 against 4097, on the emulator 16384 against 16385.
	const Row rows[] = {{0, 1, -1}, {1, 1, -1}, {-3, 1, -1}, {2, 0, 2}, {largest, 0, largest}, {largest + 1, 1, -1}, {16385, 1, -1}};
	std::vector<Bytes> expected;
	for (const Row &row : rows) {
		// As long as the longest row, so no length runs past the buffer.
		std::vector<char> data(16385, 'A');
		// hidraw takes the first byte of a write as the report number.
		data[0] = 0x01;
		int result;
		Captured out = capture_output([&] { result = SendData(data.data(), row.len); });
		EXPECT_EQ(result, row.result) << row.len << " bytes on the " << d.bed->name();
		// Only the last line is compared. The search starts before the final newline and stops at
		// the one ahead of it; if there is none, npos + 1 is 0 and the whole text is taken.
		std::string last = out.out.substr(out.out.rfind('\n', out.out.size() - 2) + 1);
		EXPECT_EQ(last, std::string(row.result ? "SendData1" : "SendData2") + " size:" +
					std::to_string(row.written) + "\n")
			<< row.len;
		// Refused rows are left out, so one that still reached the device would break the count
		// below.
		if (row.result == 0)
			expected.emplace_back(data.begin(), data.begin() + row.len);
	}
	auto writes = d.pen.writes(expected.size(), 2000);
	ASSERT_EQ(writes.size(), expected.size());
	for (size_t i = 0; i < writes.size(); i++)
		EXPECT_TRUE(writes[i] == expected[i]) << "write " << i << " of " << writes[i].size() << " bytes";
}

// RecvData and the reader share one descriptor: a report it takes never
// reaches the listener. The reader is held in the callback meanwhile.
TEST(PenCommands, RecvDataTakesTheWaitingReport)
{
	PenOnBackend d;
	char data[80];
	// 1234 is a marker: a read that finds nothing must leave len alone.
	int len = 1234, result;
	Captured empty = capture_output([&] { result = RecvData(data, &len); });
	EXPECT_EQ(result, 1) << "nothing waiting: the read does not wait";
	EXPECT_EQ(len, 1234);
	EXPECT_EQ(empty.out, "");

	d.listener.close_gate();
	d.pen.inject(test_pen::report(0, 0, 1));
	ASSERT_EQ(d.listener.wait_for(1).size(), 1u);
	// Bytes on both sides of 0x80 pin the echo: 0x7F prints as 0x7f, 0xC8 as 0xffffffc8.
	d.pen.inject({0x02, 0x00, 0xC8, 0x7F, 0x80, 0xFF, 0x00, 0x01});
	std::this_thread::sleep_for(20ms);
	memset(data, '#', sizeof data);
	Captured got = capture_output([&] { result = RecvData(data, &len); });
	d.listener.open();
	EXPECT_EQ(result, 0) << "on the " << d.bed->name();
	EXPECT_EQ(len, 8);
	EXPECT_EQ(got.out, "RecvData size:8\t0x2  0x0  0xffffffc8  0x7f  0xffffff80  0xffffffff  0x0  0x1  \n");
	EXPECT_EQ(memcmp(data, "\x02\x00\xC8\x7F\x80\xFF\x00\x01", 8), 0);
	// Gives the released reader time to deliver a second point, if there were one, before the
	// count.
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(d.listener.points().size(), 1u) << "the report RecvData took never reached the listener";
}

TEST(PenCommands, RecvDataReadsAtMostSixtyFourBytes)
{
	PenOnBackend d;
	d.listener.close_gate();
	d.pen.inject(test_pen::report(0, 0, 1));
	ASSERT_EQ(d.listener.wait_for(1).size(), 1u);
	Bytes longer = test_pen::report(0, 0, 2);
	// 100 bytes is more than RecvData takes and more than data holds.
	longer.resize(100, 0x11);
	d.pen.inject(longer);
	std::this_thread::sleep_for(20ms);
	char data[80];
	memset(data, '#', sizeof data);
	int len = 0, result;
	capture_output([&] { result = RecvData(data, &len); });
	d.listener.open();
	EXPECT_EQ(result, 0) << "on the " << d.bed->name();
	EXPECT_EQ(len, 64);
	EXPECT_EQ(Bytes(data, data + 64), Bytes(longer.begin(), longer.begin() + 64));
	// Bytes 64 to 79 still carry the fill, so nothing was written past the limit.
	EXPECT_EQ(std::string(data + 64, 16), std::string(16, '#'));
}

TEST(PenCommands, FeatureProbeAnswered)
{
	struct Row {
		Bytes reply;
		const char *dump;
	};
	// The second ioctl returns the reply's length: 4 for the first row, 0 for the empty reply,
	// which leaves the dump blank.
	const Row rows[] = {
		{{0x09, 0xFF, 0x00, 0x10}, "9 ff 0 10 "},
		{{}, ""},
	};
	for (const Row &row : rows) {
		// A new pen per row, so the recorded sets and writes start empty.
		PenOnBackend d;
		d.pen.set_feature(9, row.reply);
		Captured out = capture_output([] { test(); });
		EXPECT_EQ(out.out, "ioctl HIDIOCSFEATURE returned: 4\nioctl HIDIOCGFEATURE returned: " +
					   std::to_string(row.reply.size()) +
					   "\nReport data (not containing the report number):\n\t" + row.dump +
					   "\n\nwrite() wrote 2 bytes\n")
			<< "on the " << d.bed->name();
		EXPECT_EQ(out.err, "");
		EXPECT_EQ(d.pen.feature_sets(), (std::vector<Bytes>{{0x09, 0xFF, 0xFF, 0xFF}}));
		EXPECT_EQ(d.pen.writes(1, 2000), (std::vector<Bytes>{{0x01, 0x77}}));
	}
}

// Both ioctls fail and are reported, yet the probe goes on to its write. The error text depends on
// the backend: EPIPE on the emulator, EIO on the kernel.
TEST(PenCommands, FeatureProbeRefused)
{
	PenOnBackend d;
	d.pen.refuse_feature(9);
	Captured out = capture_output([] { test(); });
	EXPECT_EQ(out.out, "write() wrote 2 bytes\n");
	std::string refused = strerror(d.bed->refused_errno());
	EXPECT_EQ(out.err, "HIDIOCSFEATURE: " + refused + "\nHIDIOCGFEATURE: " + refused + "\n")
		<< "on the " << d.bed->name();
	EXPECT_EQ(d.pen.writes(1, 2000), (std::vector<Bytes>{{0x01, 0x77}}));
}

// Unlike a refusal, the device does receive the set request but never replies, which gives EIO on
// both backends.
TEST(PenCommands, FeatureProbeUnanswered)
{
	PenOnBackend d;
	d.pen.ignore_feature(9);
	Captured out = capture_output([] { test(); });
	std::string eio = strerror(EIO);
	EXPECT_EQ(out.err, "HIDIOCSFEATURE: " + eio + "\nHIDIOCGFEATURE: " + eio + "\n") << "on the " << d.bed->name();
	EXPECT_EQ(out.out, "write() wrote 2 bytes\n");
	EXPECT_EQ(d.pen.feature_sets(), (std::vector<Bytes>{{0x09, 0xFF, 0xFF, 0xFF}})) << "the device received it";
	EXPECT_EQ(d.pen.writes(1, 2000), (std::vector<Bytes>{{0x01, 0x77}}));
}
