/* Host interface of libpendisplay: five calls and the records they exchange. */
#ifndef PENDISPLAY_H
#define PENDISPLAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One pen sample, valid only during the onPenPoint call that receives it.
 * x and y are desktop pixels on the monitor under the pen; pressure is the
 * device's raw value, 0 to 65535.
 */
typedef struct tagPEN_POINT {
	int32_t x;
	int32_t y;
	int32_t pressure;
} PEN_POINT;

/*
 * The host's listener record. The library keeps only its address and reads
 * onPenPoint and userData; reserved is never touched. onPenPoint runs on the
 * library's reader thread, never on the thread that registered the record.
 */
typedef struct tagLISTENER_GROUP {
	void (*onPenPoint)(struct tagPEN_POINT *point, const char *userData);
	void *reserved;
	const char *userData; /* NUL-terminated; printed on (un)registration */
} LISTENER_GROUP;

typedef struct tagMONITOR_BOUNDS {
	int32_t left;
	int32_t top;
	int32_t right;  /* one past the last column */
	int32_t bottom; /* one past the last row */
} MONITOR_BOUNDS;

/*
 * Device information. GetDeviceInfo writes the identity texts with their
 * NULs, the bounds, the two integers and model (14 bytes); every other byte
 * stays as the host left it.
 */
typedef struct tagDEVICE_INFO {
	char manufacturer[40];
	char productCode[20];
	char version[12];
	MONITOR_BOUNDS MonitorBounds;
	int32_t infoValue1;
	int32_t infoValue2;
	char model[32];
} DEVICE_INFO;

/*
 * Finds the digitizer among /dev/hidraw0..19, asks xrandr where its monitor
 * lies and attaches it. Returns 1 when attached, 0 when no device was found.
 * The first success starts the reader thread, which runs until the process
 * ends; the library stays mapped after a dlclose for that reason. May be
 * called again at any time to re-attach and refresh the geometry. Calls
 * made on two threads at once run one after the other. A pipeline that
 * has not ended after 5 seconds (an X server that stopped answering) is
 * ended, and the attach goes on with what it printed. In a child that
 * forked without exec there is no reader thread: an attach there works,
 * but no report reaches a listener.
 *
 * A re-attach while reports stream may deliver the reports queued on both
 * the old and the new descriptor, so some arrive twice.
 */
int GetDeviceStatus(void);

/* Fills devInfo (at least 110 bytes). 0 = filled, 1 = no device attached. */
int GetDeviceInfo(struct tagDEVICE_INFO *devInfo);

/*
 * Pushes a listener record; the newest record receives every pen sample.
 * 0 = registered, 1 = no device attached or a null record (nothing done),
 * 2 = the registry already holds 1024 records (nothing stored).
 * The record must stay valid until its UnregisterEvents returns; the first
 * record registered is never removed and must live as long as the process.
 */
int RegisterEvents(struct tagLISTENER_GROUP *listener_group);

/*
 * Removes the newest record (whichever record is passed; it only names the
 * message) unless it is the last one left. 0 = done, 1 = no device attached.
 * Called on a thread other than the reader thread, it waits for a delivery
 * to the removed record that is in progress, so afterwards the record may be
 * freed. Do not hold a lock that your callback takes while calling it.
 * Calling it (or RegisterEvents) from inside onPenPoint is safe and does not
 * wait. A null record gives 1 and changes nothing.
 *
 * No report is read while onPenPoint runs; the device queues at most 63
 * reports meanwhile, so a callback that blocks loses what comes after them.
 */
int UnregisterEvents(struct tagLISTENER_GROUP *listener_group);

/* Sends the mode command: 0 selects one mode, any other value the other.
 * Always returns 0; standard output shows whether the write succeeded. */
int SetPenMouse(int flag);

/*
 * The library exports its driver state as global data symbols with short
 * names: fd, buffer, thread, limit, pPath, isPrimary, g_data, read_id,
 * fd_write, fd_mouse, ioctrl_fd, Device_mutex, g_listerner_list,
 * is_firtStartupTimer and the globel_* geometry. A host must not define
 * globals of these names. The library prints progress lines on standard
 * output with stdio: a standard output that is full (a pipe nobody reads)
 * blocks the calling thread there, and a broken one raises SIGPIPE unless
 * the host ignores it. A closed standard output is safe: the library never
 * keeps a device or pipe on descriptors 0 to 2.
 */

#ifdef __cplusplus
}
#endif

#endif
