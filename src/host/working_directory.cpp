// pPath: the working directory at the last attach, published for the coordinate log.
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "driver_state.h"

namespace {

// The attach rewrites pPath while the log may read it on another thread.
pthread_mutex_t path_lock = PTHREAD_MUTEX_INITIALIZER;

} // namespace

void publish_working_directory()
{
	char cwd[sizeof pPath] = {};
	if (!getcwd(cwd, sizeof cwd))
		return;
	pthread_mutex_lock(&path_lock);
	memcpy(pPath, cwd, sizeof cwd);
	pthread_mutex_unlock(&path_lock);
}

void copy_working_directory(char *out, size_t size)
{
	pthread_mutex_lock(&path_lock);
	strncpy(out, pPath, size - 1);
	out[size - 1] = '\0';
	pthread_mutex_unlock(&path_lock);
}

void working_directory_reset_in_child()
{
	path_lock = PTHREAD_MUTEX_INITIALIZER;
}
