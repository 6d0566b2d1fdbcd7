// Counts heap allocations per thread: malloc, calloc, realloc and aligned forms, interposed.
#ifndef PENDISPLAY_BENCH_ALLOCATIONS_H
#define PENDISPLAY_BENCH_ALLOCATIONS_H

#include <sys/types.h>

long allocations_of(pid_t tid);

#endif
