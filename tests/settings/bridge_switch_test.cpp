// The window's "Use the pen in every program" switch against a stand-in of systemd's user manager on a private session bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

#include "dummy_x.h"
#include "process_run.h"
#include "requirement.h"
#include "settings_window.h"
#include "temp_dir.h"

namespace {

// Answers the manager's methods the switch calls, each noted with its
// arguments; on a thread of its own, since the window waits for each
// answer on its own thread.
class StandInManager : public QDBusVirtualObject {
public:
	bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override
	{
		QStringList args;
		for (const QVariant &a : m.arguments())
			args << (a.canConvert<QStringList>() ? a.toStringList().join(",") : a.toString());
		std::lock_guard<std::mutex> hold(lock_);
		// doctor's question, which follows each switch: the unit's state.
		if (m.member() == "GetUnitFileState") {
			asked_++;
			bus.send(m.createReply(QString(enabled_ ? "enabled" : "disabled")));
			return true;
		}
		calls_ << m.member() + "(" + args.join(" ") + ")";
		if (m.member() == "EnableUnitFiles" || m.member() == "DisableUnitFiles")
			enabled_ = m.member() == "EnableUnitFiles";
		bus.send(m.createReply());
		return true;
	}
	QString introspect(const QString &) const override { return ""; }
	QStringList calls()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return calls_;
	}

	int asked()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return asked_;
	}

private:
	std::mutex lock_;
	QStringList calls_;
	bool enabled_ = false;
	int asked_ = 0;
};

} // namespace

TEST(BridgeSwitch, EnablesAndStartsTheUnitThroughTheUserManager)
{
	REQUIRE_OR_FAIL(DummyX::available(), "Xorg with the dummy driver");
	DummyX x;
	ASSERT_TRUE(x.running());
	TempDir dir;
	std::string address = "unix:path=" + dir.path() + "/bus";
	SpawnedProcess bus("/usr/bin/dbus-daemon", {"--session", "--nofork", "--address=" + address, "--print-address=1"});
	REQUIRE_OR_FAIL(bus.wait_for_out("unix:path="), "a session bus from dbus-daemon: " << bus.err());
	setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
	setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
	setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
	setenv("QT_XCB_GL_INTEGRATION", "none", 1);
	int argc = 1;
	char name[] = "pendisplay-settings";
	char *argv[] = {name, nullptr};
	QApplication app(argc, argv);

	QThread manager_thread;
	StandInManager manager;
	manager.moveToThread(&manager_thread);
	manager_thread.start();
	QDBusConnection systemd = QDBusConnection::connectToBus(QString::fromStdString(address), "systemd");
	ASSERT_TRUE(systemd.isConnected());
	ASSERT_TRUE(systemd.registerVirtualObject("/org/freedesktop/systemd1", &manager));
	ASSERT_TRUE(systemd.registerService("org.freedesktop.systemd1"));

	{
		SettingsWindow w({"", PENDISPLAY_TOOL, 0, "", false, {}});
		w.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
		QTest::mouseClick(w.bridge_switch(), Qt::LeftButton);
		EXPECT_EQ(w.bridge_note()->text().toStdString(), "Started pendisplay-bridge.service, and enabled for each login.");
		EXPECT_EQ(manager.calls(), (QStringList{"EnableUnitFiles(pendisplay-bridge.service false true)", "Reload()",
							"StartUnit(pendisplay-bridge.service replace)"}));
		// What runs is doctor's to say: no bridge socket, so the switch is
		// clear again once doctor has answered.
		for (int i = 0; i < 2000 && w.status()->text().startsWith("Asking"); i++)
			QTest::qWait(10);
		EXPECT_FALSE(w.bridge_switch()->isChecked());
		EXPECT_GT(manager.asked(), 0) << "doctor asks the manager what starts the bridge";
		w.bridge_switch()->setChecked(true);
		QTest::mouseClick(w.bridge_switch(), Qt::LeftButton);
		EXPECT_EQ(w.bridge_note()->text().toStdString(), "Stopped pendisplay-bridge.service, and disabled.");
		EXPECT_EQ(manager.calls().mid(3), (QStringList{"StopUnit(pendisplay-bridge.service replace)",
							       "DisableUnitFiles(pendisplay-bridge.service false)", "Reload()"}));
	}
	systemd.unregisterObject("/org/freedesktop/systemd1");
	QDBusConnection::disconnectFromBus("systemd");
	manager_thread.quit();
	manager_thread.wait();
}
