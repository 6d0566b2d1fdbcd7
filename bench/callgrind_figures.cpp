// Reads callgrind dumps of one reader thread: instructions, readiness waits (cycles), the emulator's share.
//   callgrind_figures FUNCTION FILE...  ->  "FILE TRIGGER instructions waits emulator" for each
//   file whose thread runs FUNCTION; TRIGGER is the dump's client-request label.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Figures {
	std::string trigger = "-";
	long long instructions = 0;
	long long waits = 0;
	long long emulator = 0; // self cost of the virtual digitizer's code
	bool runs_function = false;
};

// Names are given once as "(id) name" and later as "(id)".
std::string name_of(const std::string &text, std::map<std::string, std::string> &names)
{
	size_t close = text.find(')');
	if (text.empty() || text[0] != '(' || close == std::string::npos)
		return text;
	std::string id = text.substr(0, close + 1);
	if (text.size() > close + 2)
		names[id] = text.substr(close + 2);
	return names[id];
}

bool is_wait(const std::string &callee)
{
	// libc's poll, or the system call made directly.
	return callee == "poll" || callee == "__poll" || callee == "syscall";
}

// A cost line: a position, then the instruction count.
long long cost_of(const std::string &line)
{
	std::istringstream in(line);
	std::string position;
	long long ir = 0;
	in >> position >> ir;
	return ir;
}

Figures read(const std::string &path, const std::string &function)
{
	Figures f;
	std::ifstream in(path);
	std::map<std::string, std::string> objects, functions; // ob/cob and fn/cfn tables
	std::string line, callee, object;
	bool inclusive_next = false; // the cost line after calls= is the callee's, not ours
	while (std::getline(in, line)) {
		if (line.empty())
			continue;
		if (line.rfind("desc: Trigger: Client Request: ", 0) == 0) {
			f.trigger = line.substr(31);
		} else if (line.rfind("ob=", 0) == 0) {
			object = name_of(line.substr(3), objects);
		} else if (line.rfind("cob=", 0) == 0) {
			name_of(line.substr(4), objects);
		} else if (line.rfind("fn=", 0) == 0) {
			if (name_of(line.substr(3), functions).find(function) != std::string::npos)
				f.runs_function = true;
		} else if (line.rfind("cfn=", 0) == 0) {
			callee = name_of(line.substr(4), functions);
		} else if (line.rfind("calls=", 0) == 0) {
			if (is_wait(callee))
				f.waits += std::stoll(line.substr(6));
			inclusive_next = true;
		} else if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
			f.instructions = std::stoll(line.substr(line.find(':') + 1));
		} else if (isdigit(static_cast<unsigned char>(line[0])) || line[0] == '+' || line[0] == '-' ||
			   line[0] == '*') {
			if (inclusive_next)
				inclusive_next = false;
			else if (object.find("libpendisplay-virtual") != std::string::npos)
				f.emulator += cost_of(line);
		}
	}
	return f;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: callgrind_figures FUNCTION FILE...\n");
		return 2;
	}
	for (int i = 2; i < argc; i++) {
		Figures f = read(argv[i], argv[1]);
		if (f.runs_function)
			printf("%s %s %lld %lld %lld\n", argv[i], f.trigger.c_str(), f.instructions, f.waits, f.emulator);
	}
	return 0;
}
