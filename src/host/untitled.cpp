// The five host exports and the process-wide driver state.
#include <cstdio>
#include <pthread.h>

#include "driver_state.h"

int fd = -1;
int isPrimary = -2;
int is_firtStartupTimer = 1;
pthread_t thread;
char pPath[256];
long globel_expand_with;
long globel_expand_height;
long globel_primary_x;
long globel_primary_y;
unsigned char buffer[1000];
pthread_mutex_t Device_mutex = PTHREAD_MUTEX_INITIALIZER;
int ioctrl_fd = -1;
int limit = 10;
unsigned char g_data[10240];
unsigned char read_id[8];
int fd_write = -1;
int fd_mouse = -1;
ListenerRegistry g_listerner_list;

namespace {

void reset_in_child()
{
	attach_reset_in_child();
	handover_reset_in_child();
	registry_reset_in_child();
	working_directory_reset_in_child();
}

// A child that forked without exec has no reader thread; without the reset
// its first attach would wait for ever for that reader to let go of fd.
__attribute__((constructor)) void reset_state_in_forked_children()
{
	pthread_atfork(nullptr, nullptr, reset_in_child);
}

} // namespace

extern "C" int GetDeviceStatus(void)
{
	return attach_device();
}

extern "C" int GetDeviceInfo(tagDEVICE_INFO *devInfo)
{
	return fill_device_info(devInfo);
}

extern "C" int RegisterEvents(tagLISTENER_GROUP *listener_group)
{
	// A null record would have the reader call through a null pointer.
	if (load_fd() == -1 || !listener_group)
		return 1;
	printf("RegisterEvents listener_group->userData = %s\n", listener_group->userData);
	return registry_push(listener_group) ? 0 : 2;
}

extern "C" int UnregisterEvents(tagLISTENER_GROUP *listener_group)
{
	// The message reads the record; a null one cannot be printed.
	if (load_fd() == -1 || !listener_group)
		return 1;
	printf("UnregisterEvents listener_group->userData = %s\n", listener_group->userData);
	registry_pop();
	return 0;
}

extern "C" int SetPenMouse(int flag)
{
	send_mode_command(flag);
	return 0;
}

int is_firStartupTimerInterupt()
{
	if (is_firtStartupTimer == 1)
		is_firtStartupTimer = 0;
	return is_firtStartupTimer;
}
