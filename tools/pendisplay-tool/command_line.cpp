// The tool's command line: Qt's parser over one option table, checked against the command's own list.
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "tool.h"

namespace {

// Turns the arguments into Options, or into an exit status when there is nothing to run.
// parse_command_line() feeds option_table() to Qt's parser, settles --help, --version and usage
// errors itself, and has fill_options() check each given option against the command and copy its
// value. It returns -1 when the command should run; any other result is the status to exit with,
// the text already printed. Help that was asked for goes to tool_out(), complaints to standard
// error.
const OptionSpec *find_option(const std::string &name)
{
	for (const OptionSpec &o : option_table())
		if (name == o.name)
			return &o;
	return nullptr;
}

const CommandSpec *find_command(const std::string &name)
{
	for (const CommandSpec &c : command_table())
		if (name == c.name)
			return &c;
	return nullptr;
}

bool takes(const CommandSpec &c, const std::string &option)
{
	// The std::string on the left makes this compare the text, not the pointers.
	auto is = [&](const char *name) { return option == name; };
	return std::any_of(c.options.begin(), c.options.end(), is) ||
	       std::any_of(global_options().begin(), global_options().end(), is);
}

void print_usage(FILE *to)
{
	fprintf(to, "usage: pendisplay-tool [--verbose] COMMAND [OPTIONS]   (COMMAND --help for more)\n"
		    "       pendisplay-tool --version\n\ncommands:\n");
	// Synopses two columns in, descriptions four: the completion reads the
	// command names off this list.
	for (const CommandSpec &c : command_table()) {
		fprintf(to, "  %s\n  ", c.synopsis);
		// The two spaces put in after each newline add to the two the description's own lines
		// start with, which makes the four columns.
		for (const char *p = c.description; *p; p++) {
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
	// A copy, so that the global options can be added without touching the command's own list.
	std::vector<const char *> names = c.options;
	names.insert(names.end(), global_options().begin(), global_options().end());
	for (const char *name : names) {
		// Used without a null check: a name in a command's list or among the global options needs
		// its row in option_table().
		const OptionSpec *o = find_option(name);
		std::string left = std::string("--") + name;
		if (o->value_name)
			left += std::string(" ") + o->value_name;
		fprintf(out, "  %-20s %s\n", left.c_str(), o->help);
	}
}

// The result is false throughout, so a check can report and fail in one return;
// parse_command_line() ignores it and returns exit_usage.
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
	// Qt reads "inf" and "nan" as numbers, hence the test for a finite one.
	if (!ok || !std::isfinite(n) || n <= 0)
		return usage_error(std::string("--") + o.name + " wants a number greater than 0, not '" + text + "'");
	// "1e3" passes as 1000 and "2.5" does not. Up to 1e15 a double holds whole numbers exactly, so
	// the later conversion to long loses nothing.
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
		// For a repeated option Qt gives the last value: --count 3 --count 5 ends as 5 on both
		// passes.
		std::string value = parser.value(q).toStdString();
		double n = 0;
		if (!valid_value(*option, value, n))
			return false;
		// The text is kept under the option's name whatever the option; the chain below also fills
		// the fields that have a type of their own.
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

int parse_command_line(int argc, char **argv, Options &o)
{
	QCommandLineParser parser;
	// With this, -json means --json instead of the short options j, s, o and n.
	parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
	for (const OptionSpec &option : option_table()) {
		QStringList names{QString(option.name)};
		if (!strcmp(option.name, "help"))
			names << "h";
		// Only an option added with a value name takes the argument after it as its value; the
		// others are plain flags.
		if (option.value_name)
			parser.addOption(QCommandLineOption(names, option.help, option.value_name));
		else
			parser.addOption(QCommandLineOption(names, option.help));
	}
	QStringList arguments;
	// Starts at 0 because the parser takes the first entry for the program's name and skips it.
	for (int i = 0; i < argc; i++)
		arguments << QString::fromLocal8Bit(argv[i]);
	// parse() only reports a failure, where process() would print and exit by itself; the exit
	// status stays the tool's own.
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
			print_usage(tool_out());
			return exit_done;
		}
		// No command and no request for help is a usage error, so the same text goes to standard
		// error.
		print_usage(stderr);
		return exit_usage;
	}
	o.command = positional.takeFirst().toStdString();
	const CommandSpec *c = find_command(o.command);
	if (!c) {
		usage_error("unknown command: " + o.command);
		return exit_usage;
	}
	// Asked before fill_options(), so help is shown even beside an option that does not apply to
	// the command.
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
	// The command's name was taken off the list above, so only its own arguments count. With
	// max_args 1 and two given, index 1 names the second, the first one too many.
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
