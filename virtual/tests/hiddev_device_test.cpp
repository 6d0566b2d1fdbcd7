// The virtual hiddev device answers the report, field and usage requests from its declared fields.
#include <gtest/gtest.h>

#include <linux/types.h>
#include <linux/hiddev.h>
#include <sys/ioctl.h>

#include "node.h"

namespace {

const char hiddev_path[] = "/dev/usb/hiddev0";

} // namespace

TEST(VirtualHiddev, AnswersFromItsFieldsAndRecordsWhatWasSet)
{
	virtual_hid::Bed bed;
	virtual_hid::Hiddev dev = bed.hiddev(hiddev_path);
	// A field's index is its place in this list: index 0 belongs to report 1 and index 1 to report
	// 4.
	dev.set_fields({{.maxusage = 2, .report_id = 1, .value = 5, .usage_code = 84},
			{.maxusage = 1, .report_id = 4, .value = -1, .usage_code = 168}});
	// Two values against the three requested below, so the third shows what happens past the end
	// of the readback.
	dev.set_readback({7, 8});
	int fd = open(hiddev_path, O_RDWR);
	ASSERT_GE(fd, 0);

	// The answer counts both declared fields, although only the first carries report_id 1. Report
	// 2, which no field names, gets EINVAL.
	hiddev_report_info report = {.report_type = HID_REPORT_TYPE_INPUT, .report_id = 1, .num_fields = 0};
	ASSERT_EQ(ioctl(fd, HIDIOCGREPORTINFO, &report), 0);
	EXPECT_EQ(report.num_fields, 2u);
	report.report_id = 2;
	EXPECT_EQ(ioctl(fd, HIDIOCGREPORTINFO, &report), -1);
	EXPECT_EQ(errno, EINVAL);

	hiddev_field_info field = {};
	field.field_index = 1;
	ASSERT_EQ(ioctl(fd, HIDIOCGFIELDINFO, &field), 0);
	EXPECT_EQ(field.maxusage, 1u);
	EXPECT_EQ(field.report_id, 4u);
	// With two fields declared, index 2 is the first one past the end.
	field.field_index = 2;
	EXPECT_EQ(ioctl(fd, HIDIOCGFIELDINFO, &field), -1);
	EXPECT_EQ(errno, EINVAL);

	// The same struct serves both requests: the first fills in value, the second usage_code, each
	// from field 0.
	hiddev_usage_ref usage = {};
	usage.field_index = 0;
	ASSERT_EQ(ioctl(fd, HIDIOCGUSAGE, &usage), 0);
	EXPECT_EQ(usage.value, 5);
	ASSERT_EQ(ioctl(fd, HIDIOCGUCODE, &usage), 0);
	EXPECT_EQ(usage.usage_code, 84u);

	hiddev_usage_ref_multi multi = {};
	// The initialisers go by position: report type, report id, field index, usage index, usage
	// code, value.
	multi.uref = {HID_REPORT_TYPE_OUTPUT, 1, 1, 0, 168, 0};
	multi.num_values = 3;
	multi.values[0] = 2;
	multi.values[1] = 8;
	multi.values[2] = 206;
	ASSERT_EQ(ioctl(fd, HIDIOCSUSAGES, &multi), 0);
	// multi still holds the 2, 8, 206 just sent. The readback {7, 8} overwrites the first two,
	// giving 7, 8, 206.
	ASSERT_EQ(ioctl(fd, HIDIOCGUSAGES, &multi), 0);
	EXPECT_EQ(multi.values[0], 7);
	EXPECT_EQ(multi.values[1], 8);
	EXPECT_EQ(multi.values[2], 206) << "only the readback's values are replaced";
	ASSERT_EQ(ioctl(fd, HIDIOCINITREPORT, 0), 0);

	ASSERT_EQ(dev.usages_sets().size(), 1u);
	virtual_hid::UsagesSet set = dev.usages_sets()[0];
	EXPECT_EQ(set.report_type, uint32_t(HID_REPORT_TYPE_OUTPUT));
	EXPECT_EQ(set.field_index, 1u);
	EXPECT_EQ(set.usage_code, 168u);
	// The record holds what the program sent, untouched by the readback that later changed multi.
	EXPECT_EQ(set.values, (std::vector<int32_t>{2, 8, 206}));
	EXPECT_EQ(dev.init_report_args(), std::vector<long>{0});
	close(fd);
}

// Without a declared readback, HIDIOCGUSAGES answers from the kernel's copy
// of the report: what was set there, zeros elsewhere, every value asked for.
TEST(VirtualHiddev, ReadBackGivesWhatWasSet)
{
	virtual_hid::Bed bed;
	// The returned handle is dropped at once; the bed keeps the device declared, so the open below
	// still finds it.
	bed.hiddev(hiddev_path).set_fields({{.maxusage = 8, .report_id = 1, .value = 0, .usage_code = 4}});
	int fd = open(hiddev_path, O_RDWR);
	ASSERT_GE(fd, 0);
	hiddev_usage_ref_multi multi = {};
	// The set begins at usage index 1, so 2 lands at index 1 and 206 at index 2, while index 0
	// stays zero.
	multi.uref = {HID_REPORT_TYPE_OUTPUT, 1, 0, 1, 4, 0};
	multi.num_values = 2;
	multi.values[0] = 2;
	multi.values[1] = 206;
	ASSERT_EQ(ioctl(fd, HIDIOCSUSAGES, &multi), 0);

	struct Row {
		uint32_t report_id, usage_index;
		std::vector<int32_t> values;
	};
	// Read from index 0, the four values are 0, 2, 206, 0; read from index 1, they shift to 2,
	// 206, 0, 0. Report 2 was never set, so it reads as zeros and shows that reports are kept
	// apart.
	const Row rows[] = {{1, 0, {0, 2, 206, 0}}, {1, 1, {2, 206, 0, 0}}, {2, 0, {0, 0, 0, 0}}};
	for (const Row &row : rows) {
		hiddev_usage_ref_multi back = {};
		back.uref = {HID_REPORT_TYPE_OUTPUT, row.report_id, 0, row.usage_index, 0, 0};
		back.num_values = 4;
		// A filler other than zero tells a zero that was written from a value left untouched, and
		// marks where the answer stops.
		std::fill(std::begin(back.values), std::end(back.values), -7);
		ASSERT_EQ(ioctl(fd, HIDIOCGUSAGES, &back), 0);
		EXPECT_EQ(std::vector<int32_t>(back.values, back.values + 4), row.values)
			<< "report " << row.report_id << " from usage " << row.usage_index;
		EXPECT_EQ(back.values[4], -7) << "nothing beyond the values asked for";
	}
	close(fd);
}

TEST(VirtualHiddev, ReadAndWriteAreRefused)
{
	virtual_hid::Bed bed;
	bed.hiddev(hiddev_path);
	// On a non-blocking descriptor a merely empty queue would give EAGAIN, so EINVAL below shows
	// that the read itself is refused.
	int fd = open(hiddev_path, O_RDWR | O_NONBLOCK);
	ASSERT_GE(fd, 0);
	char buf[8] = {1, 2};
	errno = 0;
	EXPECT_EQ(read(fd, buf, sizeof buf), -1);
	EXPECT_EQ(errno, EINVAL);
	errno = 0;
	EXPECT_EQ(write(fd, buf, 2), -1);
	EXPECT_EQ(errno, EINVAL);
	close(fd);
}

// fail_request and the counters are the same for both kinds of device.
TEST(VirtualHiddev, FailuresAfterSomeSuccessesAndCounters)
{
	virtual_hid::Bed bed;
	virtual_hid::Hiddev dev = bed.hiddev(hiddev_path);
	// The last argument is the number of requests that still succeed: the first two pass, the
	// third and fourth fail with EIO.
	dev.fail_request(HIDIOCINITREPORT, EIO, 2);
	int fd = open(hiddev_path, O_RDWR);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(dev.counters().opens, 1);
	EXPECT_EQ(dev.counters().live, 1);
	EXPECT_EQ(ioctl(fd, HIDIOCINITREPORT, 0), 0);
	EXPECT_EQ(ioctl(fd, HIDIOCINITREPORT, 0), 0);
	errno = 0;
	EXPECT_EQ(ioctl(fd, HIDIOCINITREPORT, 0), -1);
	EXPECT_EQ(errno, EIO);
	EXPECT_EQ(ioctl(fd, HIDIOCINITREPORT, 0), -1);
	EXPECT_EQ(dev.init_report_args().size(), 2u) << "a failed request is not recorded";
	close(fd);
	EXPECT_EQ(dev.counters().live, 0);
}
