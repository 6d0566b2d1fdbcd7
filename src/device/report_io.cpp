// Raw output and input reports on the attached digitizer, and the pen/mouse mode command.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "driver_state.h"

namespace {

constexpr int receive_size = 64;

// Bytes are shown as signed chars widened to int: 0x80 shows as 0xffffff80.
void echo_bytes(const char *data, int len)
{
	for (int i = 0; i < len; i++)
		printf("0x%x  ", int(static_cast<signed char>(data[i])));
	printf("\n");
}

} // namespace

int SendData(char *data, int len)
{
	// A negative length sends nothing, and must not pass for a success
	// because the failed count (-1) happens to equal it.
	ssize_t written = -1;
	if (len >= 0)
		written = write(load_fd(), data, size_t(len));
	echo_bytes(data, len);
	if (len >= 0 && written == len) {
		printf("SendData2 size:%d\n", len);
		return 0;
	}
	printf("SendData1 size:%d\n", int(written));
	return 1;
}

int RecvData(char *data, int *len)
{
	char received[receive_size] = {};
	ssize_t n = read(load_fd(), received, sizeof received);
	if (n < 0)
		return 1;
	printf("RecvData size:%d\t", int(n));
	echo_bytes(received, int(n));
	memcpy(data, received, size_t(n));
	*len = int(n);
	return 0;
}

void send_mode_command(int flag)
{
	char report[8] = {'\x80', 0x06, 0x64, 0x03, 0x09, 0x04, 0x02, 0x02};
	if (flag != 0)
		report[2] = 0x67;
	printf("SetPenMouse flag=%d\n", flag);
	SendData(report, sizeof report);
}
