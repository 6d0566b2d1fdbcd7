// pendisplay-settings: the pen display's settings in a window, written to the profile the bridge reads.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QFileInfo>

#include "pen/library_output.h"
#include "pen_feed.h"
#include "profile/profile_file.h"
#include "settings_window.h"

namespace {

// pendisplay-tool beside this program (the build folder, /usr/bin), else
// the one on PATH.
std::string tool_path()
{
	QString beside = QCoreApplication::applicationDirPath() + "/pendisplay-tool";
	return QFileInfo(beside).isExecutable() ? beside.toStdString() : "pendisplay-tool";
}

} // namespace

int main(int argc, char **argv)
{
	// The library's progress lines are not the window's business.
	int unused = route_library_output(false);
	if (unused >= 0)
		close(unused);
	PenIds ids;
	bool attached = attach_pen(ids);
	QApplication app(argc, argv);
	app.setWindowIcon(QIcon::fromTheme("pendisplay-settings"));
	profile::PenProfile found;
	if (attached) {
		found = profile::find_pen_profile(ids, "pendisplay-settings");
		profile::take_over(found, "pendisplay-settings");
	}
	SettingsPlace place = {found.path, tool_path(), ids.pressure_max, attached ? profile::monitor_words(found) : "",
			       attached, ids};
	SettingsWindow w(place);
	// A pen plugged in later feeds the same listener.
	feed_window(&w);
	w.show();
	int rc = app.exec();
	fflush(stdout);
	// The library's reader thread runs until the process ends.
	_exit(rc);
}
