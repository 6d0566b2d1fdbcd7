/* A tiny host built against an installed libpendisplay. */
#include <pendisplay.h>
#include <stdio.h>

int main(void)
{
	DEVICE_INFO info;
	printf("consumer: GetDeviceInfo without a device = %d\n", GetDeviceInfo(&info));
	return 0;
}
