// Diagnostic view of libpendisplay for C++ tools and tests: its visible routines and driver state.
#ifndef PENDISPLAY_DIAG_H
#define PENDISPLAY_DIAG_H

#include <pthread.h>

#include "pendisplay.h"

// Driver state, shared by the host's thread and the reader thread. The
// library reads and writes fd and the geometry atomically; read them with
// __atomic_load_n (or std::atomic_ref) while the reader runs.
extern int fd;
extern int isPrimary;
extern int is_firtStartupTimer;
extern pthread_t thread;
extern char pPath[256];
extern long globel_expand_with;
extern long globel_expand_height;
extern long globel_primary_x;
extern long globel_primary_y;
extern unsigned char buffer[1000];
extern pthread_mutex_t Device_mutex;
extern int ioctrl_fd;
extern int limit;
extern unsigned char g_data[10240];
extern unsigned char read_id[8];
extern int fd_write;
extern int fd_mouse;

// Qt defines slots as a macro; keep it out of the field's way.
#pragma push_macro("slots")
#undef slots
struct ListenerRegistry {
	tagLISTENER_GROUP *slots[1024];
	int size;
};
#pragma pop_macro("slots")
extern ListenerRegistry g_listerner_list;

int is_firStartupTimerInterupt();

// The attach scans /dev/hidraw0 .. /dev/hidraw(pendisplay_scanned_nodes - 1).
inline constexpr int pendisplay_scanned_nodes = 20;

// The pen displays the attach accepts, by USB vendor and product id.
struct pendisplay_device_id {
	unsigned short vendor;
	unsigned short product;
};
inline constexpr pendisplay_device_id pendisplay_accepted_devices[] = {
	{0x2F52, 0x6621},
	{0x05AF, 0x0061},
};

// The attach's monitor query, run through /bin/sh: the first connected
// non-primary output's line; when that line is the primary's or sits at
// the desktop origin, the last such line instead.
inline constexpr char pendisplay_first_output_command[] =
	"xrandr | grep ' connected ' |grep -v ' primary ' | head -n 1";
inline constexpr char pendisplay_last_output_command[] =
	"xrandr | grep ' connected ' |grep -v ' primary ' | tail -n 1";
// How long mysystem waits for a command before it ends it and keeps what it read.
inline constexpr int pendisplay_command_limit_ms = 5000;

// Listener registry.
void appendListerner(tagLISTENER_GROUP *listener);
void removeListerner();
tagLISTENER_GROUP *takeListerner();
int GetListernerGroupSize();

// Display geometry.
int mysystem(char *command, char *out, int size);
int ParseScreenParameter(char *line);
int readDispInfo(char *command, char *out);

// Reader.
void *thread1(void *unused);
int PrintMsg();
int sigio_read(int signo);

// Device command channel. RecvData's data must hold 64 bytes.
int SendData(char *data, int len);
int RecvData(char *data, int *len);
void test();
int ioctrlInit(char *deviceName);

// Diagnostics.
void save_time_debug(int x, int y, int z);
void simulate_mouse(int event_fd, int rel_x, int rel_y);
void mouseMove(int a, int b, int c);
void showButton();
void init_sigaction();
void init_time();
void timeout_info(int signo);

#endif
