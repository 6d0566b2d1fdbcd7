// save_time_debug: appends a time-stamped x, y, z line to so.log in the recorded working directory.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "driver_state.h"

namespace {

const char log_name[] = "/so.log";

} // namespace

void save_time_debug(int x, int y, int z)
{
	// Room for the longest pPath, the file name and its NUL.
	char path[sizeof pPath - 1 + sizeof log_name];
	copy_working_directory(path, sizeof pPath);
	strcat(path, log_name);

	int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (log < 0)
		return;

	time_t now = time(nullptr);
	tm local;
	localtime_r(&now, &local);
	timeval tv;
	gettimeofday(&tv, nullptr);

	char line[255];
	int len = snprintf(line, sizeof line, "[%d-%d-%d %d:%d:%d:%d] x:%d,y:%d,z:%d\n",
			   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
			   local.tm_min, local.tm_sec, int(tv.tv_usec / 1000), x, y, z);
	if (write(log, line, size_t(len)) < 0) {
		// A lost log line is not worth reporting.
	}
	close(log);
}
