// Fuzz target: mysystem capturing hostile output (binary bytes, no newline, more than the buffer).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "pendisplay_diag.h"
#include "stream_redirect.h"

namespace {

std::string input_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	char dir[] = "/tmp/pendisplay-fuzz-XXXXXX";
	input_path = std::string(mkdtemp(dir)) + "/output";
	// The capture's progress lines would flood the fuzzer's log.
	static SilencedStdout quiet;
	return 0;
}

// Input: one byte that sets the buffer size, then what the command prints.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	int buffer_size = 1 + data[0] * 16;
	FILE *out = fopen(input_path.c_str(), "wb");
	fwrite(data + 1, 1, size - 1, out);
	fclose(out);

	std::string command = "cat '" + input_path + "'";
	std::vector<char> buffer(size_t(buffer_size), '#');
	if (mysystem(command.data(), buffer.data(), buffer_size) != 0)
		abort();

	size_t expected = size - 1 < size_t(buffer_size - 1) ? size - 1 : size_t(buffer_size - 1);
	if (memcmp(buffer.data(), data + 1, expected) != 0)
		abort();
	for (size_t i = expected; i < buffer.size(); i++)
		if (buffer[i] != 0)
			abort();
	return 0;
}
