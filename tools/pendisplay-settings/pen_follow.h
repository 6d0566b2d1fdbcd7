// What the window follows: the pen plugged and unplugged, the bridge's sockets coming and going.
#ifndef PENDISPLAY_SETTINGS_PEN_FOLLOW_H
#define PENDISPLAY_SETTINGS_PEN_FOLLOW_H

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

#include "pen/attached_pen.h"

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;
class HidrawArrivals;

class PenFollow : public QObject {
public:
	// attached: whether the library holds the pen now.
	PenFollow(bool attached, QObject *parent = nullptr);
	~PenFollow() override;
	// Called on the window's thread when the pen came (ids read from it)
	// or went (attached false).
	void on_pen(std::function<void(bool attached, const PenIds &ids)> f) { pen_ = std::move(f); }
	// Called when a bridge socket appeared or went.
	void on_bridge(std::function<void()> f) { bridge_ = std::move(f); }
	bool attached() const { return attached_; }

private:
	void watch_hang_up();
	void stop_hang_up();
	void gone();
	void try_attach();
	void look_again();
	bool watch_bridge_folder();

	bool attached_;
	std::function<void(bool, const PenIds &)> pen_;
	std::function<void()> bridge_;
	std::unique_ptr<HidrawArrivals> arrivals_;
	QSocketNotifier *arrival_notice_ = nullptr;
	// Without the udev daemon no notice tells of a pen that came: a look
	// each second while it is away, as the bridge does.
	QTimer *retry_ = nullptr;
	QFileSystemWatcher *sockets_ = nullptr;
	std::string openable_; // the nodes that opened at the last look
	std::thread hang_up_;
	int stop_fd_ = -1;
};

#endif
