// Counts heap allocations per thread: malloc, calloc, realloc and aligned forms, interposed.
#ifndef PENDISPLAY_TEST_ALLOCATION_COUNTER_H
#define PENDISPLAY_TEST_ALLOCATION_COUNTER_H

#include <sys/types.h>

long allocations_of(pid_t tid);

#endif
