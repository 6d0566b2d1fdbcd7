// test(): sets and reads back feature report 9, then writes a 2-byte output report.
#include <cerrno>
#include <cstdio>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "driver_state.h"

namespace {

void set_feature(unsigned char *buf)
{
	buf[0] = 0x09;
	buf[1] = buf[2] = buf[3] = 0xFF;
	// The length 4 counts the report number in buf[0] as well as the three 0xFF bytes after it.
	int rc = ioctl(load_fd(), HIDIOCSFEATURE(4), buf);
	if (rc < 0)
		perror("HIDIOCSFEATURE");
	else
		printf("ioctl HIDIOCSFEATURE returned: %d\n", rc);
}

void get_feature(unsigned char *buf)
{
	buf[0] = 0x09;
	// The 256 is the room the kernel may fill, so buf must hold at least that much; test() passes
	// exactly 256 bytes.
	int n = ioctl(load_fd(), HIDIOCGFEATURE(256), buf);
	if (n < 0) {
		perror("HIDIOCGFEATURE");
		return;
	}
	printf("ioctl HIDIOCGFEATURE returned: %d\n", n);
	printf("Report data (not containing the report number):\n\t");
	for (int i = 0; i < n && i < 256; i++)
		printf("%hhx ", buf[i]);
	puts("\n");
}

void write_output(unsigned char *buf)
{
	buf[0] = 0x01;
	buf[1] = 0x77;
	ssize_t n = write(load_fd(), buf, 2);
	if (n < 0) {
		// printf may change errno, so the value is kept and put back before perror reads it.
		int err = errno;
		printf("Error: %d\n", err);
		errno = err;
		perror("write");
		return;
	}
	printf("write() wrote %d bytes\n", int(n));
}

} // namespace

void test()
{
	unsigned char buf[256] = {};
	set_feature(buf);
	get_feature(buf);
	write_output(buf);
}
