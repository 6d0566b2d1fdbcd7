// Report I/O, the pen/mouse mode command and the feature-report probe on the attached digitizer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "attached_pen.h"

using virtual_hid::Bytes;

namespace {

// The reader thread would compete for input reports with RecvData; keep it
// from starting so each test sees every report itself.
const PenOptions no_reader = {.reader = false};

// The last five bytes of the mode command as the library echoes them; the first three stand in the
// test that uses this.
const char mode_echo_tail[] = "0x3  0x9  0x4  0x2  0x2  \n";

} // namespace

TEST(SetPenMouse, WithoutADeviceStillAnswersZero)
{
	int result;
	Captured out = capture_output([&] { result = SetPenMouse(1); });
	EXPECT_EQ(result, 0);
	// The command's first byte is 0x80. As a signed char it widens to a negative int, so it prints
	// as 0xffffff80. The write's failure shows in the size of -1 and not in the return value.
	EXPECT_EQ(out.out, std::string("SetPenMouse flag=1\n0xffffff80  0x6  0x67  ") + mode_echo_tail +
				   "SendData1 size:-1\n");
}

TEST(SendData, LengthsBelowTwo)
{
	AttachedPen d(no_reader);
	struct Row {
		int len;
		const char *expected;
		int result;
	};
	// The echo loop runs len times before the write: length 1 still prints 0x41, while 0 and -3
	// print an empty line. Results are 1 for a failed send and 0 for a full one.
	const Row rows[] = {
		{0, "\nSendData1 size:-1\n", 1}, // hidraw refuses writes under 2 bytes
		{1, "0x41  \nSendData1 size:-1\n", 1},
		{-3, "\nSendData1 size:-1\n", 1}, // nothing is sent
		{2, "0x41  0x42  \nSendData2 size:2\n", 0},
	};
	for (const Row &row : rows) {
		char data[] = "AB";
		int result;
		Captured out = capture_output([&] { result = SendData(data, row.len); });
		EXPECT_EQ(result, row.result) << row.len;
		EXPECT_EQ(out.out, row.expected) << row.len;
	}
	// Four calls leave one write on the device, so the refused lengths sent no partial data.
	EXPECT_EQ(d.pen.writes(), (std::vector<Bytes>{{'A', 'B'}}));
}

TEST(RecvData, ReportWaiting)
{
	AttachedPen d(no_reader);
	// 0x7F and 0x80 stand on both sides of the sign bit: the first prints as 0x7f, the second as
	// 0xffffff80.
	d.pen.inject({0x02, 0x00, 0xC8, 0x7F, 0x80, 0xFF, 0x00, 0x01});
	char data[80];
	memset(data, '#', sizeof data);
	// A start value of -5 shows that the length is purely an output and is not taken as the
	// buffer's capacity.
	int len = -5, result;
	Captured out = capture_output([&] { result = RecvData(data, &len); });
	EXPECT_EQ(result, 0);
	EXPECT_EQ(len, 8);
	EXPECT_EQ(out.out, "RecvData size:8\t0x2  0x0  0xffffffc8  0x7f  0xffffff80  0xffffffff  0x0  0x1  \n");
	EXPECT_EQ(memcmp(data, "\x02\x00\xC8\x7F\x80\xFF\x00\x01", 8), 0);
	EXPECT_EQ(std::string(data + 8, 72), std::string(72, '#')) << "nothing beyond the bytes read";
}

TEST(RecvData, LongestReportIsSixtyFourBytes)
{
	AttachedPen d(no_reader);
	// RecvData is not told the buffer's size, so a caller must provide at least 64 bytes. Of the
	// 80 here, the last 16 show that nothing is written past that.
	d.pen.inject(Bytes(100, 0x11));
	char data[80];
	memset(data, '#', sizeof data);
	int len = 0;
	capture_output([&] { RecvData(data, &len); });
	EXPECT_EQ(len, 64);
	EXPECT_EQ(std::string(data, 64), std::string(64, '\x11'));
	EXPECT_EQ(std::string(data + 64, 16), std::string(16, '#'));
}

TEST(RecvData, NothingToRead)
{
	char data[64];
	int len = 1234, result;
	Captured none = capture_output([&] { result = RecvData(data, &len); });
	EXPECT_EQ(result, 1) << "no device";
	// On failure the length keeps its old value, so a caller must look at the result first.
	EXPECT_EQ(len, 1234);
	EXPECT_EQ(none.out, "");

	AttachedPen d(no_reader);
	Captured empty = capture_output([&] { result = RecvData(data, &len); });
	EXPECT_EQ(result, 1) << "nothing waiting: the read does not wait";
	EXPECT_EQ(len, 1234);
	EXPECT_EQ(empty.out, "");

	// A read of zero bytes counts as success and sets the length to 0, unlike an empty queue,
	// which returns 1.
	d.pen.zero_length_read();
	Captured zero = capture_output([&] { result = RecvData(data, &len); });
	EXPECT_EQ(result, 0);
	EXPECT_EQ(len, 0);
	EXPECT_EQ(zero.out, "RecvData size:0\t\n");
}

TEST(FeatureProbe, WithoutADevice)
{
	Captured out = capture_output([] { test(); });
	// All three calls are tried even though the first fails. The number on stdout belongs to the
	// write: it is missing when only the two feature requests fail.
	EXPECT_EQ(out.out, "Error: " + std::to_string(EBADF) + "\n");
	std::string bad = strerror(EBADF);
	EXPECT_EQ(out.err, "HIDIOCSFEATURE: " + bad + "\nHIDIOCGFEATURE: " + bad + "\nwrite: " + bad + "\n");
}

TEST(FeatureProbe, DeviceAnswersReportNine)
{
	struct Row {
		Bytes reply;
		const char *dump;
	};
	// The dump prints plain hex without padding, so 0x00 becomes "0" and 0xFF becomes "ff" with no
	// sign extension. An empty reply returns 0 and dumps nothing.
	const Row rows[] = {
		{{0x09, 0xFF, 0x00, 0x10, 0xAB}, "9 ff 0 10 ab "},
		{{}, ""},
	};
	for (const Row &row : rows) {
		AttachedPen d({.node = 0, .prepare = [&](virtual_hid::Hidraw &pen) { pen.set_feature(9, row.reply); }});
		virtual_hid::Hidraw &pen = d.pen;
		Captured out = capture_output([] { test(); });
		EXPECT_EQ(out.out, "ioctl HIDIOCSFEATURE returned: 4\nioctl HIDIOCGFEATURE returned: " +
					   std::to_string(row.reply.size()) +
					   "\nReport data (not containing the report number):\n\t" + row.dump +
					   "\n\nwrite() wrote 2 bytes\n");
		EXPECT_EQ(out.err, "");
		EXPECT_EQ(pen.feature_sets(), (std::vector<Bytes>{{0x09, 0xFF, 0xFF, 0xFF}}));
		EXPECT_EQ(pen.writes(1, 500), (std::vector<Bytes>{{0x01, 0x77}}));
	}
}

TEST(FeatureProbe, DeviceRejectsReportNine)
{
	// No feature report is set up here, so both requests end in EPIPE, and the output write must
	// still go through.
	AttachedPen d(no_reader);
	Captured out = capture_output([] { test(); });
	EXPECT_EQ(out.out, "write() wrote 2 bytes\n");
	std::string pipe = strerror(EPIPE);
	EXPECT_EQ(out.err, "HIDIOCSFEATURE: " + pipe + "\nHIDIOCGFEATURE: " + pipe + "\n");
}
