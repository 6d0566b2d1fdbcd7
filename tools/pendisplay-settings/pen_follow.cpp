// Follows the pen and the bridge for the window: udev's notices, the node's hang-up, a look each second only without udev.
//
// The library's reader thread reads the node, so the window cannot: a
// thread of its own waits on the node asking for nothing, which still
// reports the hang-up of an unplugged pen, and hands it to the window's
// thread. The bridges' sockets are followed through their folder, where
// binding one and removing it are entries made and gone.
#include "pen_follow.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include "pen/bridge_presence.h"
#include "pen/hidraw_arrivals.h"
#include "pen/library_attach.h"

namespace {

constexpr int retry_ms = 1000;

} // namespace

PenFollow::PenFollow(bool attached, QObject *parent) : QObject(parent), attached_(attached)
{
	stop_fd_ = eventfd(0, EFD_CLOEXEC);
	arrivals_ = std::make_unique<HidrawArrivals>();
	if (arrivals_->fd() >= 0) {
		arrival_notice_ = new QSocketNotifier(arrivals_->fd(), QSocketNotifier::Read, this);
		connect(arrival_notice_, &QSocketNotifier::activated, this, [this] {
			HidrawNews news = arrivals_->read();
			if (attached_ && !news.removed.empty() && attached_fd() >= 0) {
				pollfd p = {attached_fd(), 0, 0};
				if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
					gone();
			}
			// A change is the rules applied again: the node may open now.
			if (!attached_ && (news.added || news.changed))
				try_attach();
		});
	}
	retry_ = new QTimer(this);
	retry_->setInterval(retry_ms);
	connect(retry_, &QTimer::timeout, this, &PenFollow::look_again);
	if (attached_)
		watch_hang_up();
	else
		openable_ = openable_hidraw_nodes();
	if (!attached_ && (arrivals_->fd() < 0 || !udevd_running()))
		retry_->start();
	sockets_ = new QFileSystemWatcher(this);
	// Other programs' entries come and go in the runtime folder: only the
	// sockets' own folder, or its arrival, is news of a bridge.
	connect(sockets_, &QFileSystemWatcher::directoryChanged, this, [this](const QString &changed) {
		bool was_folder = changed == QString::fromStdString(bridge_socket_folder());
		if ((watch_bridge_folder() || was_folder) && bridge_)
			bridge_();
	});
	watch_bridge_folder();
}

PenFollow::~PenFollow()
{
	stop_hang_up();
	if (stop_fd_ >= 0)
		close(stop_fd_);
}

// The folder once it is there, else the runtime folder it will be made in;
// true when what is watched changed.
bool PenFollow::watch_bridge_folder()
{
	std::string folder = bridge_socket_folder();
	if (folder.empty())
		return false;
	QString want = QFileInfo::exists(QString::fromStdString(folder))
			       ? QString::fromStdString(folder)
			       : QFileInfo(QString::fromStdString(folder)).path();
	if (sockets_->directories() == QStringList{want})
		return false;
	if (!sockets_->directories().isEmpty())
		sockets_->removePaths(sockets_->directories());
	sockets_->addPath(want);
	return true;
}

void PenFollow::watch_hang_up()
{
	stop_hang_up();
	int fd = attached_fd();
	if (fd < 0 || stop_fd_ < 0)
		return;
	hang_up_ = std::thread([this, fd] {
		pollfd p[2] = {{fd, 0, 0}, {stop_fd_, POLLIN, 0}};
		int n;
		while ((n = poll(p, 2, -1)) < 0 && errno == EINTR)
			;
		if (n < 0 || (p[1].revents & POLLIN))
			return;
		QMetaObject::invokeMethod(
			this, [this] { gone(); }, Qt::QueuedConnection);
	});
}

void PenFollow::stop_hang_up()
{
	if (!hang_up_.joinable())
		return;
	uint64_t one = 1;
	ssize_t ignored = write(stop_fd_, &one, sizeof one);
	(void)ignored;
	hang_up_.join();
	uint64_t drained;
	ignored = read(stop_fd_, &drained, sizeof drained);
}

void PenFollow::gone()
{
	if (!attached_)
		return;
	attached_ = false;
	stop_hang_up();
	openable_ = openable_hidraw_nodes();
	if (arrivals_->fd() < 0 || !udevd_running())
		retry_->start();
	if (pen_)
		pen_(false, PenIds());
}

// Opening the nodes costs little; the library's attach asks xrandr, so
// it is tried only once what opens has changed.
void PenFollow::look_again()
{
	std::string now = openable_hidraw_nodes();
	if (now == openable_)
		return;
	openable_ = now;
	try_attach();
}

void PenFollow::try_attach()
{
	if (attached_ || attach_library() != 1)
		return;
	PenIds ids;
	if (!read_attached_pen(ids))
		return;
	attached_ = true;
	retry_->stop();
	watch_hang_up();
	if (pen_)
		pen_(true, ids);
}
