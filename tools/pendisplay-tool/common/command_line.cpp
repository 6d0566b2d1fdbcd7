// The tool's command line: Qt's parser over one option table, checked against the command's own list.
#include "common/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "common/output.h"

const std::vector<OptionSpec> &option_table()
{
	static const std::vector<OptionSpec> table = {
		{"help", ValueKind::none, nullptr, "show the command's options"},
		{"version", ValueKind::none, nullptr, "show the tool's version"},
		{"verbose", ValueKind::none, nullptr, "show the library's own lines on standard error"},
		{"json", ValueKind::none, nullptr, "write JSON"},
		{"yes", ValueKind::none, nullptr, "go ahead with writes to the device"},
		{"wait", ValueKind::none, nullptr, "wait for a pen display that is not there yet"},
		{"seconds", ValueKind::positive, "N", "stop after N seconds"},
		{"count", ValueKind::count, "N", "stop after N pen points"},
		{"idle-ms", ValueKind::positive, "MS", "stop once the pen has been up MS milliseconds (default 1500)"},
		{"out", ValueKind::text, "FILE", "the picture to write; its suffix names the format"},
		{"record", ValueKind::text, "FILE", "also write the raw reports to FILE as they come"},
		{"format", ValueKind::text, "FORMAT", "recording format: pendisplay (default) or hid-recorder"},
		{"pressure-max", ValueKind::text, "N", "ABS_PRESSURE's maximum (default: the device's levels - 1)"},
		{"tip-threshold", ValueKind::text, "N", "touching while the pressure is above N (default 0)"},
		{"proximity-timeout", ValueKind::text, "MS", "out of proximity after MS without a point (default 100)"},
		{"no-touch", ValueKind::none, nullptr, "hover only, never touch"},
		{"screen", ValueKind::text, "WxH", "the desktop's size when no X display is reachable"},
		{"once", ValueKind::text, "N", "stop after N points"},
	};
	return table;
}

const std::vector<const char *> &global_options()
{
	static const std::vector<const char *> names = {"verbose", "help"};
	return names;
}

namespace {

const OptionSpec *find_option(const std::string &name)
{
	for (const OptionSpec &o : option_table())
		if (name == o.name)
			return &o;
	return nullptr;
}

const CommandSpec *find_command(const std::vector<const CommandSpec *> &commands, const std::string &name)
{
	for (const CommandSpec *c : commands)
		if (name == c->name)
			return c;
	return nullptr;
}

bool takes(const CommandSpec &c, const std::string &option)
{
	auto is = [&](const char *name) { return option == name; };
	return std::any_of(c.options.begin(), c.options.end(), is) ||
	       std::any_of(global_options().begin(), global_options().end(), is);
}

void print_usage(const std::vector<const CommandSpec *> &commands, FILE *to)
{
	fprintf(to, "usage: pendisplay-tool [--verbose] COMMAND [OPTIONS]   (COMMAND --help for more)\n"
		    "       pendisplay-tool --version\n\ncommands:\n");
	// Synopses two columns in, descriptions four: the completion reads the
	// command names off this list.
	for (const CommandSpec *c : commands) {
		fprintf(to, "  %s\n  ", c->synopsis);
		for (const char *p = c->description; *p; p++) {
			fputc(*p, to);
			if (*p == '\n')
				fputs("  ", to);
		}
		fputc('\n', to);
	}
	fprintf(to, "\nexit status: 0 done, 1 failed, 2 usage error, 3 no pen display found,\n"
		    "4 no monitor geometry (status)\n");
}

void print_command_help(const CommandSpec &c)
{
	FILE *out = tool_out();
	fprintf(out, "usage: pendisplay-tool %s\n%s\n\noptions:\n", c.synopsis, c.description);
	std::vector<const char *> names = c.options;
	names.insert(names.end(), global_options().begin(), global_options().end());
	for (const char *name : names) {
		const OptionSpec *o = find_option(name);
		std::string left = std::string("--") + name;
		if (o->value_name)
			left += std::string(" ") + o->value_name;
		fprintf(out, "  %-20s %s\n", left.c_str(), o->help);
	}
}

bool usage_error(const std::string &what)
{
	fprintf(stderr, "pendisplay-tool: %s\n", what.c_str());
	fprintf(stderr, "Run 'pendisplay-tool --help' for the commands and their options.\n");
	return false;
}

// Checks one value against its kind; n gets the number.
bool valid_value(const OptionSpec &o, const std::string &text, double &n)
{
	if (o.kind == ValueKind::none || o.kind == ValueKind::text)
		return true;
	bool ok = false;
	n = QString::fromStdString(text).toDouble(&ok);
	if (!ok || !std::isfinite(n) || n <= 0)
		return usage_error(std::string("--") + o.name + " wants a number greater than 0, not '" + text + "'");
	if (o.kind == ValueKind::count && (n != std::floor(n) || n > 1e15))
		return usage_error(std::string("--") + o.name + " wants a whole number greater than 0, not '" + text +
				   "'");
	return true;
}

bool fill_options(QCommandLineParser &parser, const CommandSpec &c, Options &o)
{
	for (const QString &q : parser.optionNames()) {
		std::string name = q.toStdString();
		const OptionSpec *option = find_option(name);
		if (!option)
			continue; // a short alias: the long name is in the list too
		if (!takes(c, name))
			return usage_error(std::string("--") + name + " does not apply to " + c.name);
		o.given.insert(name);
		if (option->kind == ValueKind::none)
			continue;
		std::string value = parser.value(q).toStdString();
		double n = 0;
		if (!valid_value(*option, value, n))
			return false;
		o.values[name] = value;
		if (name == "seconds")
			o.seconds = n;
		else if (name == "count")
			o.count = long(n);
		else if (name == "idle-ms")
			o.idle_ms = n;
		else if (name == "out")
			o.out = value;
		else if (name == "record")
			o.record = value;
		else if (name == "format")
			o.format = value;
	}
	o.json = o.has("json");
	o.verbose = o.has("verbose");
	o.yes = o.has("yes");
	o.wait = o.has("wait");
	return true;
}

} // namespace

int parse_command_line(int argc, char **argv, const std::vector<const CommandSpec *> &commands, Options &o)
{
	QCommandLineParser parser;
	parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
	for (const OptionSpec &option : option_table()) {
		QStringList names{QString(option.name)};
		if (!strcmp(option.name, "help"))
			names << "h";
		if (option.value_name)
			parser.addOption(QCommandLineOption(names, option.help, option.value_name));
		else
			parser.addOption(QCommandLineOption(names, option.help));
	}
	QStringList arguments;
	for (int i = 0; i < argc; i++)
		arguments << QString::fromLocal8Bit(argv[i]);
	if (!parser.parse(arguments)) {
		usage_error(parser.errorText().toStdString());
		return exit_usage;
	}

	QStringList positional = parser.positionalArguments();
	if (positional.isEmpty()) {
		if (parser.isSet("version")) {
			fprintf(tool_out(), "pendisplay-tool %s\n", PENDISPLAY_VERSION);
			return exit_done;
		}
		if (parser.isSet("help")) {
			print_usage(commands, tool_out());
			return exit_done;
		}
		print_usage(commands, stderr);
		return exit_usage;
	}
	o.command = positional.takeFirst().toStdString();
	const CommandSpec *c = find_command(commands, o.command);
	if (!c) {
		usage_error("unknown command: " + o.command);
		return exit_usage;
	}
	if (parser.isSet("help")) {
		print_command_help(*c);
		return exit_done;
	}
	if (parser.isSet("version")) {
		usage_error("--version does not apply to " + o.command);
		return exit_usage;
	}
	if (!fill_options(parser, *c, o))
		return exit_usage;
	for (const QString &a : positional)
		o.args.push_back(a.toStdString());
	if (int(o.args.size()) > c->max_args) {
		usage_error(std::string(c->name) + " takes no argument '" + o.args[size_t(c->max_args)] + "'");
		return exit_usage;
	}
	if (int(o.args.size()) < c->min_args) {
		usage_error(std::string(c->name) + " wants an argument: pendisplay-tool " + c->synopsis);
		return exit_usage;
	}
	return -1;
}
