// The library's attach, with what its shell's commands say on standard error kept to the library's lines.
#include "common/library_attach.h"

#include <unistd.h>

#include "pendisplay_diag.h"
#include "stream_redirect.h"

int attach_library()
{
	// The pipelines inherit the tool's descriptor 2: "Can't open display"
	// or "xrandr: not found" would come twice an attach, past the tool's
	// explanation of the same.
	StreamRedirect children(STDERR_FILENO, STDOUT_FILENO);
	return GetDeviceStatus();
}
