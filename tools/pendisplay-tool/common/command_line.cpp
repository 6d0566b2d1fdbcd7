// The tool's command line: Qt's parser over every command's options, each checked against its command's own.
#include "common/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cmath>
#include <cstring>

#include "common/output.h"

namespace {

// Options every command takes, before or after its name; --version only
// without a command.
const std::vector<OptionSpec> global_options = {
	{"verbose", ValueKind::none, nullptr, "show the library's own lines on standard error"},
	{"help", ValueKind::none, nullptr, "show the command's options"},
};
// Kept apart from global_options so that taken_by does not find it and a command's help does not
// list it; add_options registers it by itself.
const OptionSpec version_option = {"version", ValueKind::none, nullptr, "show the tool's version"};

// The result points into the vector passed in, so it must not outlive that vector. The first entry
// of a name wins.
const OptionSpec *find_in(const std::vector<OptionSpec> &options, const std::string &name)
{
	for (const OptionSpec &o : options)
		if (name == o.name)
			return &o;
	return nullptr;
}

// The option as the command takes it: its own first, then the global one.
const OptionSpec *taken_by(const CommandSpec &c, const std::string &name)
{
	const OptionSpec *own = find_in(c.options, name);
	return own ? own : find_in(global_options, name);
}

const CommandSpec *find_command(const std::vector<const CommandSpec *> &commands, const std::string &name)
{
	for (const CommandSpec *c : commands)
		if (name == c->name)
			return c;
	return nullptr;
}

void print_usage(const std::vector<const CommandSpec *> &commands, FILE *to)
{
	fprintf(to, "usage: pendisplay-tool [--verbose] COMMAND [OPTIONS]   (COMMAND --help for more)\n"
		    "       pendisplay-tool --version\n\ncommands:\n");
	// Synopses two columns in, descriptions four: the completion reads the
	// command names off this list.
	for (const CommandSpec *c : commands) {
		// The two spaces at the end indent the description's first line, and the loop adds two
		// after each newline. With the two that a description's lines carry themselves, they land
		// four columns in.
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

// The left column is padded to 20 characters: "--record FILE" has 13 and gets 7 spaces more. A
// longer one is not cut, it pushes its text to the right.
void print_option(FILE *out, const OptionSpec &o)
{
	std::string left = std::string("--") + o.name;
	if (o.value_name)
		left += std::string(" ") + o.value_name;
	fprintf(out, "  %-20s %s\n", left.c_str(), o.help);
}

// The command's options as "  --name VALUE  text": the completion reads
// them off this list.
void print_command_help(const CommandSpec &c)
{
	FILE *out = tool_out();
	fprintf(out, "usage: pendisplay-tool %s\n%s\n\noptions:\n", c.synopsis, c.description);
	for (const OptionSpec &o : c.options)
		print_option(out, o);
	// A global option that the command defines itself has been printed above in the command's own
	// words, the same preference as in taken_by.
	for (const OptionSpec &o : global_options)
		if (!find_in(c.options, o.name))
			print_option(out, o);
}

void add_option(QCommandLineParser &parser, const OptionSpec &option)
{
	QStringList names{QString(option.name)};
	if (!strcmp(option.name, "help"))
		names << "h";
	// The value name is what makes the parser expect a value. An option of any kind but none
	// therefore needs one, or it would be parsed as a flag and its value read as empty.
	if (option.value_name)
		parser.addOption(QCommandLineOption(names, option.help, option.value_name));
	else
		parser.addOption(QCommandLineOption(names, option.help));
}

// Every option any command takes is known to the parser, so that one given
// to the wrong command is named as such rather than as unknown.
void add_options(QCommandLineParser &parser, const std::vector<const CommandSpec *> &commands)
{
	// Reads -json as --json instead of as the four short options j, s, o and n.
	parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
	for (const OptionSpec &o : global_options)
		add_option(parser, o);
	add_option(parser, version_option);
	// Commands share options, and Qt's parser refuses a name it already has, so each name is added
	// once. The first command's entry decides whether a value is expected, so entries of one name
	// must agree on that across commands.
	std::set<std::string> added;
	for (const CommandSpec *c : commands)
		for (const OptionSpec &o : c->options)
			if (!find_in(global_options, o.name) && added.insert(o.name).second)
				add_option(parser, o);
}

// The result is false in every case, so that take_value can report and fail in one return.
bool number_error(const OptionSpec &o, const std::string &wants, const std::string &text, std::string &error)
{
	error = std::string("--") + o.name + " wants " + wants + ", not '" + text + "'";
	return false;
}

// Checks one value against its kind and puts it into o.
bool take_value(const OptionSpec &option, const std::string &text, Options &o, std::string &error)
{
	o.values[option.name] = text;
	if (option.kind == ValueKind::text)
		return true;
	QString value = QString::fromStdString(text);
	bool ok = false;
	if (option.kind == ValueKind::size) {
		QStringList wh = value.split('x');
		bool ok_h = false;
		// "1920x1080" gives 1920 and 1080. "1920" or "1x2x3" does not split into two parts, so ok
		// stays false and the check below refuses it.
		int w = wh.size() == 2 ? wh[0].toInt(&ok) : 0, h = wh.size() == 2 ? wh[1].toInt(&ok_h) : 0;
		if (!ok || !ok_h || w < 1 || h < 1 || w > 32767 || h > 32767) {
			error = std::string("--") + option.name + " wants WIDTHxHEIGHT in pixels, not '" + text + "'";
			return false;
		}
		o.width = w;
		o.height = h;
		return true;
	}
	// Both bounds are inclusive and come from the option's own entry. The number is kept as a
	// double, like those of the other numeric kinds.
	if (option.kind == ValueKind::whole) {
		long n = value.toLong(&ok);
		if (!ok || n < option.low || n > option.high)
			return number_error(option,
					    "a whole number from " + std::to_string(option.low) + " to " +
						    std::to_string(option.high),
					    text, error);
		o.numbers[option.name] = double(n);
		return true;
	}
	double n = value.toDouble(&ok);
	if (!ok || !std::isfinite(n) || n <= 0)
		return number_error(option, "a number greater than 0", text, error);
	// A count is parsed as a double, so "1e3" is taken as 1000 while "2.5" fails against its
	// floor, 2. Whole numbers up to the limit are held exactly by a double.
	if (option.kind == ValueKind::count && (n != std::floor(n) || n > 1e15))
		return number_error(option, "a whole number greater than 0", text, error);
	o.numbers[option.name] = n;
	return true;
}

// Stops at the first bad option and leaves o partly filled, so o is of use only when this returns
// true. For a repeated option parser.value gives the last value, and only that one is checked:
// "--seconds 1 --seconds 2" yields 2.
bool fill_options(const QCommandLineParser &parser, const CommandSpec &c, Options &o, std::string &error)
{
	for (const QString &q : parser.optionNames()) {
		std::string name = q.toStdString();
		// The parser reports names as they were typed, so -h arrives as "h"; given holds the long
		// name.
		if (name == "h")
			name = "help";
		const OptionSpec *option = taken_by(c, name);
		if (!option) {
			error = "--" + name + " does not apply to " + c.name;
			return false;
		}
		o.given.insert(name);
		if (option->kind != ValueKind::none && !take_value(*option, parser.value(q).toStdString(), o, error))
			return false;
	}
	o.verbose = o.has("verbose");
	return true;
}

bool fill_arguments(const CommandSpec &c, QStringList positional, Options &o, std::string &error)
{
	for (const QString &a : positional)
		o.args.push_back(a.toStdString());
	// With more arguments than max_args, the index max_args is in range and names the first
	// surplus one: "mode pen mouse" has a maximum of 1 and complains about 'mouse'.
	if (int(o.args.size()) > c.max_args) {
		error = std::string(c.name) + " takes no argument '" + o.args[size_t(c.max_args)] + "'";
		return false;
	}
	if (int(o.args.size()) < c.min_args) {
		error = std::string(c.name) + " wants an argument: pendisplay-tool " + c.synopsis;
		return false;
	}
	return true;
}

int usage_error(const std::string &what)
{
	fprintf(stderr, "pendisplay-tool: %s\n", what.c_str());
	fprintf(stderr, "Run 'pendisplay-tool --help' for the commands and their options.\n");
	return exit_usage;
}

} // namespace

int parse_command_line(int argc, char **argv, const std::vector<const CommandSpec *> &commands, Options &o)
{
	QCommandLineParser parser;
	add_options(parser, commands);
	QStringList arguments;
	for (int i = 0; i < argc; i++)
		arguments << QString::fromLocal8Bit(argv[i]);
	// parse() reports an error to the caller, where process() would print it and end the program.
	// It skips the first entry as the program's name, which is why argv[0] is in the list.
	if (!parser.parse(arguments))
		return usage_error(parser.errorText().toStdString());

	QStringList positional = parser.positionalArguments();
	// Without a command, --version goes before --help and both succeed. Anything else is a usage
	// error, so the same usage text goes to standard error.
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
	if (!c)
		return usage_error("unknown command: " + o.command);
	// Help is answered before the options are checked against the command, so it is shown even
	// beside an option the command does not take.
	if (parser.isSet("help")) {
		print_command_help(*c);
		return exit_done;
	}
	if (parser.isSet("version"))
		return usage_error("--version does not apply to " + o.command);
	std::string error;
	// Options are checked first, so a misplaced option is reported ahead of a wrong number of
	// arguments.
	if (!fill_options(parser, *c, o, error) || !fill_arguments(*c, positional, o, error))
		return usage_error(error);
	return -1;
}

// Only this command's options are registered, so one that belongs to another command is an unknown
// option to the parser here. --help is not acted on, only noted in o.given. The command's name
// fills the place of the program's name, which parse() skips.
bool parse_command_options(const CommandSpec &c, const std::vector<std::string> &args, Options &o, std::string &error)
{
	QCommandLineParser parser;
	add_options(parser, {&c});
	QStringList arguments{c.name};
	for (const std::string &a : args)
		arguments << QString::fromStdString(a);
	if (!parser.parse(arguments)) {
		error = parser.errorText().toStdString();
		return false;
	}
	o.command = c.name;
	return fill_options(parser, c, o, error) && fill_arguments(c, parser.positionalArguments(), o, error);
}
