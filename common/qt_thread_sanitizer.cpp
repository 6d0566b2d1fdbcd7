// ThreadSanitizer builds of the programs with a Qt window: the races it reports inside Qt's own libraries, left out.
//
// Debian's Qt is not built for ThreadSanitizer, and its QMutex waits on a
// futex of its own that the sanitizer cannot see: the hand-over between a
// QGuiApplication's thread and the xcb plugin's event thread (and mesa's
// GLX probe) reads as races inside Qt, whatever the program does; so does
// GLib's main-context wake-up, an eventfd made on Qt's D-Bus thread and
// written from the main thread under GLib's own lock; and libdbus, under
// QtDBus, whose connection locks the sanitizer sees taken in one order on
// QtDBus's thread and another on the caller's, around state libdbus
// guards with its own atomics. A race
// with frames of ours and none of theirs is still reported. Built into
// pendisplay-tool, pendisplay-settings and their window tests only when
// PENDISPLAY_SANITIZE has thread.

extern "C" const char *__tsan_default_suppressions()
{
	return "race:libQt5Core.so.5\n"
	       "race:libQt5Gui.so.5\n"
	       "race:libQt5Widgets.so.5\n"
	       "race:libQt5XcbQpa.so.5\n"
	       "race:libGLX_mesa.so.0\n"
	       "race:libglib-2.0.so.0\n"
	       "race:libdbus-1.so.3\n"
	       "deadlock:libdbus-1.so.3\n";
}
