// The tool's command line: Qt's parser over every command's options, each checked against its command's own.
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/output.h"

namespace {

// Options every command takes, before or after its name; --version only
// without a command.
const std::vector<OptionSpec> global_options = {
	{"verbose", ValueKind::none, nullptr, "show the library's own lines on standard error"},
	{"help", ValueKind::none, nullptr, "show the command's options"},
};
const OptionSpec version_option = {"version", ValueKind::none, nullptr, "show the tool's version"};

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
		fprintf(to, "  %s\n  ", c->synopsis);
		for (const char *p = c->description; *p; p++) {
			fputc(*p, to);
			if (*p == '\n')
				fputs("  ", to);
		}
		fputc('\n', to);
	}
	fprintf(to, "\nexit status: 0 done, 1 failed, 2 usage error, 3 no pen display found,\n"
		    "4 no monitor geometry (status, draw)\n");
}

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
	for (const OptionSpec &o : global_options)
		if (!find_in(c.options, o.name))
			print_option(out, o);
}

void add_option(QCommandLineParser &parser, const OptionSpec &option)
{
	QStringList names{QString(option.name)};
	if (!strcmp(option.name, "help"))
		names << "h";
	if (option.value_name)
		parser.addOption(QCommandLineOption(names, option.help, option.value_name));
	else
		parser.addOption(QCommandLineOption(names, option.help));
}

// Every option any command takes is known to the parser, so that one given
// to the wrong command is named as such rather than as unknown.
void add_options(QCommandLineParser &parser, const std::vector<const CommandSpec *> &commands)
{
	parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
	for (const OptionSpec &o : global_options)
		add_option(parser, o);
	add_option(parser, version_option);
	std::set<std::string> added;
	for (const CommandSpec *c : commands)
		for (const OptionSpec &o : c->options)
			if (!find_in(global_options, o.name) && added.insert(o.name).second)
				add_option(parser, o);
}

bool number_error(const OptionSpec &o, const std::string &wants, const std::string &text, std::string &error)
{
	error = std::string("--") + o.name + " wants " + wants + ", not '" + text + "'";
	return false;
}

// Whether text is written in plain decimal digits, with one point and
// more digits where fraction allows it: no sign, blank, exponent or hex,
// which strtod and Qt would take.
bool decimal_digits(const std::string &text, bool fraction)
{
	size_t digits = 0, points = 0;
	for (char c : text) {
		if (c >= '0' && c <= '9')
			digits++;
		else if (c == '.' && fraction && points++ == 0)
			continue;
		else
			return false;
	}
	return digits > 0 && text.front() != '.' && text.back() != '.';
}

// Checks one value against its kind and puts it into o.
bool take_value(const OptionSpec &option, const std::string &text, Options &o, std::string &error)
{
	o.values[option.name] = text;
	if (option.kind == ValueKind::text) {
		if (!text.empty())
			return true;
		error = std::string("--") + option.name + " wants " + option.value_name + ", not an empty value";
		return false;
	}
	if (option.kind == ValueKind::size) {
		size_t x = text.find('x');
		std::string w_text = text.substr(0, x), h_text = x == std::string::npos ? "" : text.substr(x + 1);
		long w = decimal_digits(w_text, false) && w_text.size() < 6 ? std::stol(w_text) : 0;
		long h = decimal_digits(h_text, false) && h_text.size() < 6 ? std::stol(h_text) : 0;
		if (w < 1 || h < 1 || w > 32767 || h > 32767) {
			error = std::string("--") + option.name + " wants WIDTHxHEIGHT in pixels, not '" + text + "'";
			return false;
		}
		o.width = int(w);
		o.height = int(h);
		return true;
	}
	if (option.kind == ValueKind::whole) {
		bool negative = !text.empty() && text[0] == '-';
		std::string digits = negative ? text.substr(1) : text;
		long n = decimal_digits(digits, false) && digits.size() < 16 ? std::stol(digits) : LONG_MIN;
		if (negative && n != LONG_MIN)
			n = -n;
		if (n == LONG_MIN || n < option.low || n > option.high)
			return number_error(option,
					    "a whole number from " + std::to_string(option.low) + " to " +
						    std::to_string(option.high),
					    text, error);
		o.numbers[option.name] = double(n);
		return true;
	}
	bool whole = option.kind == ValueKind::count;
	const char *wants = whole ? "a whole number greater than 0" : "a number greater than 0";
	// Fifteen digits keep every whole number exact in a double.
	if (!decimal_digits(text, !whole) || text.size() > 15)
		return number_error(option, wants, text, error);
	double n = std::strtod(text.c_str(), nullptr);
	if (n <= 0)
		return number_error(option, wants, text, error);
	o.numbers[option.name] = n;
	return true;
}

bool fill_options(const QCommandLineParser &parser, const CommandSpec &c, Options &o, std::string &error)
{
	for (const QString &q : parser.optionNames()) {
		std::string name = q.toStdString();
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

// The option an argument names ("--count=5", "-count", "-h"), without its
// dashes and value; empty when it is no option.
std::string option_name(const std::string &arg)
{
	if (arg.size() < 2 || arg[0] != '-')
		return "";
	std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
	return name.substr(0, name.find('='));
}

bool takes_value(const std::vector<const CommandSpec *> &commands, const std::string &name)
{
	for (const CommandSpec *c : commands) {
		const OptionSpec *o = find_in(c->options, name);
		if (o)
			return o->value_name != nullptr;
	}
	return false;
}

// The arguments in the order Qt's parser reads them right: the options and
// their values first, then "--" and the positional arguments. A negative
// number ("mode -1") is then an argument, not an unknown option "1".
QStringList arranged(const std::vector<std::string> &args, const std::vector<const CommandSpec *> &commands)
{
	QStringList options, positional;
	bool value_next = false, rest_positional = false;
	for (const std::string &arg : args) {
		QString a = QString::fromLocal8Bit(arg.c_str());
		if (value_next) {
			options << a;
			value_next = false;
			continue;
		}
		if (rest_positional) {
			positional << a;
			continue;
		}
		if (arg == "--") {
			rest_positional = true;
			continue;
		}
		std::string name = option_name(arg);
		bool number = arg.size() > 1 && arg[0] == '-' && ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.');
		if (name.empty() || number) {
			positional << a;
			continue;
		}
		options << a;
		value_next = arg.find('=') == std::string::npos && takes_value(commands, name);
	}
	// An option still waiting for its value takes nothing more: Qt then
	// says the value is missing.
	if (value_next)
		return options;
	return options << "--" << positional;
}

// Qt's parse error in the tool's words: options with their dashes, as the
// user wrote them.
std::string parse_error(const QCommandLineParser &parser, const std::vector<std::string> &args)
{
	QStringList unknown = parser.unknownOptionNames();
	if (!unknown.isEmpty()) {
		std::string name = unknown.first().toStdString();
		for (const std::string &arg : args)
			if (option_name(arg) == name)
				return "unknown option " + arg.substr(0, arg.find('='));
		return "unknown option --" + name;
	}
	std::string text = parser.errorText().toStdString();
	auto quoted = [&](const char *prefix) {
		size_t at = text.find(prefix);
		if (at != 0)
			return std::string();
		std::string rest = text.substr(strlen(prefix));
		return rest.substr(0, rest.find('\''));
	};
	std::string missing = quoted("Missing value after '"), unexpected = quoted("Unexpected value after '");
	if (!missing.empty())
		return missing + " wants a value";
	if (!unexpected.empty())
		return unexpected + " takes no value";
	return text;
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
	std::vector<std::string> args(argv + 1, argv + argc);
	if (!parser.parse(QStringList{QString::fromLocal8Bit(argv[0])} << arranged(args, commands)))
		return usage_error(parse_error(parser, args));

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
	if (!c)
		return usage_error("unknown command: " + o.command);
	if (parser.isSet("help")) {
		print_command_help(*c);
		return exit_done;
	}
	if (parser.isSet("version"))
		return usage_error("--version does not apply to " + o.command);
	std::string error;
	if (!fill_options(parser, *c, o, error) || !fill_arguments(*c, positional, o, error))
		return usage_error(error);
	return -1;
}

bool parse_command_options(const CommandSpec &c, const std::vector<std::string> &args, Options &o, std::string &error)
{
	QCommandLineParser parser;
	add_options(parser, {&c});
	if (!parser.parse(QStringList{c.name} << arranged(args, {&c}))) {
		error = parse_error(parser, args);
		return false;
	}
	o.command = c.name;
	return fill_options(parser, c, o, error) && fill_arguments(c, parser.positionalArguments(), o, error);
}
