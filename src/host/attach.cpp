// GetDeviceStatus: asks xrandr for the monitor, scans the hidraw nodes, starts the reader.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QThread>

#include "driver_state.h"

namespace {

constexpr int capture_size = 2048;

// Hosts call from one thread at a time; two first attaches at once would
// otherwise start two readers sharing buffer. Taken for the whole attach.
pthread_mutex_t attach_lock = PTHREAD_MUTEX_INITIALIZER;

bool is_accepted(const hidraw_devinfo &info)
{
	for (const pendisplay_device_id &id : pendisplay_accepted_devices) {
		if (static_cast<unsigned short>(info.vendor) == id.vendor &&
		    static_cast<unsigned short>(info.product) == id.product)
			return true;
	}
	return false;
}

// mysystem takes its command as char * for the host's sake; it only hands
// the text to the shell and never writes it.
char *command_text(const char *command)
{
	return const_cast<char *>(command);
}

void query_geometry(char *capture)
{
	mysystem(command_text(pendisplay_first_output_command), capture, capture_size);
	if (ParseScreenParameter(capture) != isPrimary)
		return;
	mysystem(command_text(pendisplay_last_output_command), capture, capture_size);
	ParseScreenParameter(capture);
}

// Returns the open descriptor of the node, or -1 when it is not ours.
int probe_node(const char *path)
{
	int node = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (node < 0)
		printf("%s device open fail\n", path);
	// Checked again below: a failed move gives -1 like a failed open.
	node = keep_off_stdio(node);

	hidraw_devinfo info;
	if (node < 0 || ioctl(node, HIDIOCGRAWINFO, &info) < 0) {
		printf("readerror1.1!\n");
		if (node >= 0)
			close(node);
		return -1;
	}
	if (is_accepted(info))
		return node;
	close(node);
	return -1;
}

void start_reader()
{
	if (is_firtStartupTimer != 1) {
		printf("startup no timer\n");
		return;
	}
	// Let Qt see the host's thread first, so it never takes the reader
	// thread for the application's main thread.
	QThread::currentThread();

	memset(&thread, 0, sizeof thread);
	if (pthread_create(&thread, nullptr, thread1, nullptr) != 0) {
		// Left set, so the next attach tries again.
		printf("线程创建失败!/n");
		return;
	}
	is_firtStartupTimer = 0;
	printf("线程创建成功!/n");
}

int scan_and_attach()
{
	char capture[capture_size] = {};
	query_geometry(capture);
	publish_working_directory();
	printf(" read dispInf0 %s\n", capture);

	char path[20];
	for (int n = 0; n < pendisplay_scanned_nodes; n++) {
		snprintf(path, sizeof path, "/dev/hidraw%d", n);
		int node = probe_node(path);
		if (node < 0)
			continue;
		publish_fd(node);
		start_reader();
		printf("+++++++DS_ATTACHED=%s\n", path);
		return 1;
	}
	publish_fd(-1);
	return 0;
}

} // namespace

int attach_device()
{
	pthread_mutex_lock(&attach_lock);
	int attached = scan_and_attach();
	pthread_mutex_unlock(&attach_lock);
	return attached;
}

void attach_reset_in_child()
{
	// Another thread of the parent may have been attaching at the fork.
	attach_lock = PTHREAD_MUTEX_INITIALIZER;
}
