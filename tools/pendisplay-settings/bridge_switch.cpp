// systemd's user manager over D-Bus: EnableUnitFiles and StartUnit, StopUnit and DisableUnitFiles, for the bridge's unit.
#include "bridge_switch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "pen/bridge_startup.h"

namespace {

const char service[] = "org.freedesktop.systemd1";

QDBusMessage call(const QString &method, const QVariantList &args)
{
	QDBusMessage m = QDBusMessage::createMethodCall(service, "/org/freedesktop/systemd1",
							"org.freedesktop.systemd1.Manager", method);
	m.setArguments(args);
	return QDBusConnection::sessionBus().call(m);
}

bool failed(const QDBusMessage &reply, QString &words)
{
	if (reply.type() != QDBusMessage::ErrorMessage)
		return false;
	words = QString("systemd refused: %1").arg(reply.errorMessage());
	return true;
}

} // namespace

QString bridge_by_hand()
{
	return QString("No systemd user manager answers on the session bus: add the line 'pendisplay-tool bridge &' "
		       "to ~/.xprofile, or run it in a terminal now.");
}

bool switch_bridge(bool on, QString &words)
{
	QDBusConnection bus = QDBusConnection::sessionBus();
	if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value()) {
		words = bridge_by_hand();
		return false;
	}
	QStringList units = {bridge_unit};
	// Files in the user's folder (runtime false), replacing a link that is there (force true).
	// The manager reads the new links only once told to, as systemctl enable does.
	if (on && (failed(call("EnableUnitFiles", {units, false, true}), words) || failed(call("Reload", {}), words) ||
		   failed(call("StartUnit", {QString(bridge_unit), QString("replace")}), words)))
		return false;
	if (!on && (failed(call("StopUnit", {QString(bridge_unit), QString("replace")}), words) ||
		    failed(call("DisableUnitFiles", {units, false}), words) || failed(call("Reload", {}), words)))
		return false;
	words = on ? QString("Started %1, and enabled for each login.").arg(bridge_unit)
		   : QString("Stopped %1, and disabled.").arg(bridge_unit);
	return true;
}
