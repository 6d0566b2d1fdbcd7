// The bridge's command line: validated numbers, --name value or --name=value.
#include "bridge/options.h"

#include <QCommandLineParser>
#include <QStringList>

namespace {

bool number(const QCommandLineParser &p, const char *name, long low, long high, long &value, std::string &error)
{
	if (!p.isSet(name))
		return true;
	bool ok = false;
	QString text = p.value(name);
	long v = text.toLong(&ok);
	if (!ok || v < low || v > high) {
		error = "--" + std::string(name) + " wants a whole number from " + std::to_string(low) + " to " +
			std::to_string(high) + ", not '" + text.toStdString() + "'";
		return false;
	}
	value = v;
	return true;
}

} // namespace

bool parse_bridge_options(const std::vector<std::string> &args, BridgeSettings &s, std::string &error)
{
	QCommandLineParser p;
	p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
	p.addOptions({
		{"pressure-max", "ABS_PRESSURE's maximum (default: the device's levels - 1).", "N"},
		{"tip-threshold", "Touching while the pressure is above N (default 0).", "N"},
		{"proximity-timeout", "Out of proximity after MS without a point (default 100).", "MS"},
		{"no-touch", "Hover only: never touch."},
		{"screen", "The desktop's size when no X display is reachable.", "WxH"},
		{"once", "Stop after N points.", "N"},
		{"verbose", "One line a frame on standard error."},
	});
	QStringList list{"bridge"};
	for (const std::string &a : args)
		list << QString::fromStdString(a);
	if (!p.parse(list)) {
		error = p.errorText().toStdString();
		return false;
	}
	if (!p.positionalArguments().isEmpty()) {
		error = "bridge takes no arguments: " + p.positionalArguments().join(' ').toStdString();
		return false;
	}
	long pressure = s.pressure_max, tip = s.tip_threshold, timeout = s.proximity_timeout_ms, once = s.once;
	if (!number(p, "pressure-max", 1, 65535, pressure, error) || !number(p, "tip-threshold", 0, 65535, tip, error) ||
	    !number(p, "proximity-timeout", 1, 60000, timeout, error) || !number(p, "once", 1, 1L << 40, once, error))
		return false;
	s.pressure_max = int(pressure);
	s.tip_threshold = int(tip);
	s.proximity_timeout_ms = int(timeout);
	s.once = once;
	s.touch = !p.isSet("no-touch");
	s.verbose = p.isSet("verbose");
	if (p.isSet("screen")) {
		QStringList wh = p.value("screen").split('x');
		bool ok_w = false, ok_h = false;
		int w = wh.size() == 2 ? wh[0].toInt(&ok_w) : 0, h = wh.size() == 2 ? wh[1].toInt(&ok_h) : 0;
		if (!ok_w || !ok_h || w < 1 || h < 1 || w > 32767 || h > 32767) {
			error = "--screen wants WIDTHxHEIGHT in pixels, not '" + p.value("screen").toStdString() + "'";
			return false;
		}
		s.screen_width = w;
		s.screen_height = h;
	}
	return true;
}
