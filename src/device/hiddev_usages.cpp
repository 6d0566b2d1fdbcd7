// ioctrlInit: lists the fields of input report 1 and programs the output usages through hiddev.
#include <cstdio>
#include <fcntl.h>
#include <linux/hiddev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "driver_state.h"

// An ioctl number carries the size of its argument, so a changed struct layout would change the
// request too: in 0xC00C4809 the 0x00C is the 12 bytes of hiddev_report_info, and in 0x501C4814
// the low 14 bits of 0x501C give 0x101C, the 4124 bytes of hiddev_usage_ref_multi.
static_assert(sizeof(hiddev_report_info) == 12);
static_assert(sizeof(hiddev_field_info) == 56);
static_assert(sizeof(hiddev_usage_ref) == 24);
static_assert(sizeof(hiddev_usage_ref_multi) == 4124);
static_assert(HIDIOCGREPORTINFO == 0xC00C4809);
static_assert(HIDIOCGFIELDINFO == 0xC038480A);
static_assert(HIDIOCGUSAGE == 0xC018480B);
static_assert(HIDIOCGUCODE == 0xC018480D);
static_assert(HIDIOCSUSAGES == 0x501C4814);
static_assert(HIDIOCINITREPORT == 0x4805);
static_assert(HIDIOCGUSAGES == 0xD01C4813);

namespace {

constexpr int traced_values = 21;
// Only the first three entries are given; the remaining 18 are zero.
constexpr unsigned char value_table[traced_values] = {0x02, 0x08, 0xCE};

// One set of records serves the whole run, so values carry over from step to step: program_field
// takes its type and id from report, and the final dumps show the multi left by the last field.
struct Records {
	hiddev_report_info report;
	hiddev_field_info finfo;
	hiddev_usage_ref usage;
	hiddev_usage_ref_multi multi;
};

// Closes the descriptor on behalf of the helpers below, which return a message instead of closing
// it themselves.
int fail(const char *message)
{
	puts(message);
	close(ioctrl_fd);
	return -1;
}

void dump_values(const hiddev_usage_ref_multi &multi)
{
	for (int k = 0; k < traced_values; k++)
		printf("%3x", unsigned(multi.values[k]));
}

// Describes field i and sets its output usages; returns the failure message, or null.
const char *program_field(Records &r, unsigned i)
{
	r.finfo.report_type = r.report.report_type;
	r.finfo.report_id = r.report.report_id;
	r.finfo.field_index = i;
	int rc = ioctl(ioctrl_fd, HIDIOCGFIELDINFO, &r.finfo);
	printf("finfo.maxusage %d\n", int(r.finfo.maxusage));
	if (rc != 0)
		return "ioctl two failed";

	r.usage.report_type = r.finfo.report_type;
	r.usage.report_id = r.finfo.report_id;
	r.usage.field_index = i;
	r.usage.usage_index = 0;
	if (ioctl(ioctrl_fd, HIDIOCGUSAGE, &r.usage) != 0)
		return "ioctl three faile!";

	rc = ioctl(ioctrl_fd, HIDIOCGUCODE, &r.usage);
	printf("usage.value:%x\n", unsigned(r.usage.value));
	printf("usage report_type %d report_id %d field_index %d usage_index %d usage_code %d\n",
	       int(r.usage.report_type), int(r.usage.report_id), int(r.usage.field_index),
	       int(r.usage.usage_index), int(r.usage.usage_code));
	if (rc != 0)
		return "ioctl four failed";
	printf("\n");

	hiddev_usage_ref &head = r.multi.uref;
	head.report_type = HID_REPORT_TYPE_OUTPUT;
	head.report_id = r.finfo.report_id;
	head.field_index = i;
	head.usage_index = 0;
	// The loop fills and prints 21 entries, but num_values limits the transfer to the first 8.
	r.multi.num_values = 8;
	for (int k = 0; k < traced_values; k++) {
		// The code is not reset between fields: field 0 prints 4 up to 84, and field 1 continues
		// with 88.
		head.usage_code += 4;
		r.multi.values[k] = value_table[k];
		printf("usage report_type:%d,report_id:%d,field_index:%d,usage_index:%d,usage_code:%d\n",
		       int(head.report_type), int(head.report_id), int(head.field_index),
		       int(head.usage_index), int(head.usage_code));
	}
	if (ioctl(ioctrl_fd, HIDIOCSUSAGES, &r.multi) != 0)
		return "failed !";
	return nullptr;
}

const char *describe_field(Records &r, unsigned j)
{
	printf("num_field=%d\n", int(r.report.num_fields));
	r.finfo.report_type = HID_REPORT_TYPE_INPUT;
	r.finfo.report_id = 1;
	r.finfo.field_index = j;
	printf("finfo.report_id:%d\n", int(r.finfo.report_id));
	if (ioctl(ioctrl_fd, HIDIOCGFIELDINFO, &r.finfo) != 0)
		return "ioctl five faile!";
	printf("finfo.report_id:%d\n", int(r.finfo.report_id));
	return nullptr;
}

} // namespace

int ioctrlInit(char *deviceName)
{
	Records r = {};

	// A failed open leaves -1 here; the report query below then fails and the function returns -1.
	ioctrl_fd = open(deviceName, O_RDWR);
	if (ioctrl_fd >= 1)
		printf("open hid success!,fd = %d,deviceName = %s\n", ioctrl_fd, deviceName);

	r.report.report_type = HID_REPORT_TYPE_INPUT;
	r.report.report_id = 1;
	int rc = ioctl(ioctrl_fd, HIDIOCGREPORTINFO, &r.report);
	if (rc != 0) {
		printf("ioctl one failed! %d\n", rc);
		close(ioctrl_fd);
		return -1;
	}

	for (unsigned i = 0; i < r.report.num_fields; i++) {
		if (const char *message = program_field(r, i))
			return fail(message);
	}
	for (unsigned j = 0; j < r.report.num_fields; j++) {
		if (const char *message = describe_field(r, j))
			return fail(message);
	}

	dump_values(r.multi);
	printf("\n");
	printf("ret = %d\n", ioctl(ioctrl_fd, HIDIOCINITREPORT, 0));
	// Zeroed so that nonzero values in the last dump can only come from the HIDIOCGUSAGES
	// read-back, which reuses the address and the count left in multi.
	for (int &v : r.multi.values)
		v = 0;
	dump_values(r.multi);
	rc = ioctl(ioctrl_fd, HIDIOCGUSAGES, &r.multi);
	// A failed read-back is only printed; the function still returns 0.
	printf("ret = %d\n", rc);
	dump_values(r.multi);
	printf("\n");
	close(ioctrl_fd);
	return 0;
}
