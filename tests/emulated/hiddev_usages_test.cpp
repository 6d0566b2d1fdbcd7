// ioctrlInit against a virtual hiddev node: the trace, the values it sets, and every way out.
#include <gtest/gtest.h>

#include <linux/hiddev.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "output_capture.h"
#include "pendisplay_diag.h"
#include "virtual_digitizer.h"

namespace {

const char node[] = "/dev/usb/hiddev0";

struct Outcome {
	int result;
	std::string out;
};

Outcome run_ioctrl_init(const char *path = node)
{
	Outcome r;
	std::string p = path;
	r.out = capture_output([&] { r.result = ioctrlInit(p.data()); }).out;
	return r;
}


const std::vector<virtual_hid::HiddevField> two_fields = {
	{3, 1, 0x1234, 0x00FF0001},
	{2, 1, -1, 0x00FF0002},
};

} // namespace

TEST(IoctrlInit, MissingNode)
{
	Outcome r = run_ioctrl_init("/dev/usb/hiddev9");
	EXPECT_EQ(r.result, -1);
	EXPECT_EQ(r.out, "ioctl one failed! -1\n");
	EXPECT_EQ(ioctrl_fd, -1);
}

TEST(IoctrlInit, FieldCounts)
{
	struct Row {
		size_t fields;
		const char *fixture;
	};
	const Row rows[] = {{0, "ioctrl_init_no_fields.txt"}, {1, "ioctrl_init_one_field.txt"}, {2, "ioctrl_init_two_fields.txt"}};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.fixture);
		virtual_hid::Bed bed;
		virtual_hid::Hiddev dev = bed.hiddev(node);
		dev.set_fields(std::vector<virtual_hid::HiddevField>(two_fields.begin(), two_fields.begin() + long(row.fields)));
		dev.set_readback({5, 6, 7, 8, 9, 10, 11, 12});
		Outcome r = run_ioctrl_init();
		EXPECT_EQ(r.result, 0);
		EXPECT_EQ(r.out, expected_output_for(row.fixture, r.out, ioctrl_fd));
		EXPECT_EQ(dev.counters().live, 0) << "closed";

		auto sets = dev.usages_sets();
		ASSERT_EQ(sets.size(), row.fields);
		for (size_t i = 0; i < sets.size(); i++) {
			EXPECT_EQ(sets[i].report_type, uint32_t(HID_REPORT_TYPE_OUTPUT));
			EXPECT_EQ(sets[i].report_id, 1u);
			EXPECT_EQ(sets[i].field_index, i);
			EXPECT_EQ(sets[i].usage_index, 0u);
			EXPECT_EQ(sets[i].usage_code, 84 * (i + 1));
			EXPECT_EQ(sets[i].values, (std::vector<int32_t>{2, 8, 206, 0, 0, 0, 0, 0}));
		}
		EXPECT_EQ(dev.init_report_args(), std::vector<long>{0});
	}
}

TEST(IoctrlInit, FailedReadBackStillSucceeds)
{
	virtual_hid::Bed bed;
	virtual_hid::Hiddev dev = bed.hiddev(node);
	dev.set_fields({two_fields[0]});
	dev.fail_request(HIDIOCGUSAGES, EINVAL);
	dev.fail_request(HIDIOCINITREPORT, EIO);
	Outcome r = run_ioctrl_init();
	EXPECT_EQ(r.result, 0);
	std::string zeros;
	for (int i = 0; i < 21; i++)
		zeros += "  0";
	EXPECT_NE(r.out.find("ret = -1\n" + zeros + "ret = -1\n" + zeros + "\n"), std::string::npos) << r.out;
}

TEST(IoctrlInit, EachFailedRequestHasItsMessageAndClosesTheNode)
{
	struct Row {
		unsigned long request;
		const char *fixture;
	};
	const Row rows[] = {
		{HIDIOCGREPORTINFO, "ioctrl_init_fail_report_info.txt"},
		{HIDIOCGFIELDINFO, "ioctrl_init_fail_field_info.txt"}, // maxusage still 0
		{HIDIOCGUSAGE, "ioctrl_init_fail_usage.txt"},
		{HIDIOCGUCODE, "ioctrl_init_fail_ucode.txt"},
		{HIDIOCSUSAGES, "ioctrl_init_fail_set_usages.txt"},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.fixture);
		virtual_hid::Bed bed;
		virtual_hid::Hiddev dev = bed.hiddev(node);
		dev.set_fields({two_fields[0]});
		dev.fail_request(row.request, EINVAL);
		Outcome r = run_ioctrl_init();
		EXPECT_EQ(r.result, -1);
		EXPECT_EQ(r.out, expected_output_for(row.fixture, r.out, ioctrl_fd));
		EXPECT_EQ(dev.counters().live, 0);
	}
}

TEST(IoctrlInit, FailedFieldQueryInTheSecondPass)
{
	virtual_hid::Bed bed;
	virtual_hid::Hiddev dev = bed.hiddev(node);
	dev.set_fields({two_fields[0]});
	dev.fail_request(HIDIOCGFIELDINFO, EINVAL, 1); // the first pass's query succeeds
	Outcome r = run_ioctrl_init();
	EXPECT_EQ(r.result, -1);
	EXPECT_EQ(r.out, expected_output_for("ioctrl_init_fail_second_pass.txt", r.out, ioctrl_fd));
	EXPECT_EQ(dev.counters().live, 0);
}
