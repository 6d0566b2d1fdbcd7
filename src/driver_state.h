// Internal glue between the library's units: shared-state access and hidden helpers.
#ifndef PENDISPLAY_DRIVER_STATE_H
#define PENDISPLAY_DRIVER_STATE_H

#include <atomic>
#include <cstddef>

#include "pendisplay_diag.h"

// fd and the geometry stay plain global symbols for the host; inside the
// library every access goes through these so the reader never sees a torn
// or racy value.
inline int load_fd() { return std::atomic_ref<int>(fd).load(std::memory_order_acquire); }
inline long load_geometry(long &v) { return std::atomic_ref<long>(v).load(std::memory_order_relaxed); }
inline void store_geometry(long &v, long value) { std::atomic_ref<long>(v).store(value, std::memory_order_relaxed); }

// Host-side bodies of the exports.
int attach_device();
int fill_device_info(tagDEVICE_INFO *info);
void send_mode_command(int flag);

// Listener registry.
bool registry_push(tagLISTENER_GROUP *listener);
void registry_pop();
tagLISTENER_GROUP *registry_begin_delivery();
void registry_end_delivery();
void registry_enter_reader_thread();

// Descriptor hand-over between the attach and the reader.
int reader_acquire_fd();
void reader_release_fd();
void publish_fd(int new_fd);

// Working directory recorded by the attach, read by the coordinate log.
void publish_working_directory();
void copy_working_directory(char *out, size_t size);

#endif
