// The tool's output files: checked before a watch starts, every write and the close checked after.
#ifndef PENDISPLAY_TOOL_CLI_FILES_H
#define PENDISPLAY_TOOL_CLI_FILES_H

#include <cstddef>
#include <string>

// Checks that a path can be written before watching starts (a missing file
// is created and removed again). On failure says why on stderr.
bool check_writable(const char *command, const std::string &path);
// Writes a whole file; false with the system's reason in error.
bool write_whole_file(const std::string &path, const char *data, size_t size, std::string &error);
// watch --record: the recording, opened (and truncated) before the watch; -1 said why.
int open_recording(const std::string &path);

#endif
