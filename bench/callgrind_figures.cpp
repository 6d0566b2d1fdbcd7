// Reads callgrind dumps of one reader thread: instructions, cycles, the virtual digitizer's share.
//   callgrind_figures FUNCTION CYCLE_CALL FILE...  ->  "FILE TRIGGER instructions cycles emulator stamp"
//   for each file whose thread runs FUNCTION; cycles are the calls to CYCLE_CALL (poll, or a
//   call made once a cycle when the wait is an inline system call); TRIGGER is the dump's
//   client-request label.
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
	long long stamp = 0;    // self cost of the benchmark's stamp, the same in every reader's callback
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

// A cost line: a position, then the instruction count.
long long cost_of(const std::string &line)
{
	std::istringstream in(line);
	std::string position;
	long long ir = 0;
	in >> position >> ir;
	return ir;
}

Figures read(const std::string &path, const std::string &function, const std::string &cycle_call)
{
	Figures f;
	std::ifstream in(path);
	std::map<std::string, std::string> objects, functions; // ob/cob and fn/cfn tables
	std::string line, callee, object, current;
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
			current = name_of(line.substr(3), functions);
			if (current.find(function) != std::string::npos)
				f.runs_function = true;
		} else if (line.rfind("cfn=", 0) == 0) {
			callee = name_of(line.substr(4), functions);
		} else if (line.rfind("calls=", 0) == 0) {
			if (callee == cycle_call || (cycle_call == "poll" && callee == "__poll"))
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
			else if (current.rfind("Arrivals::stamp", 0) == 0 || current.rfind("sequence_of", 0) == 0)
				f.stamp += cost_of(line);
		}
	}
	return f;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: callgrind_figures FUNCTION CYCLE_CALL FILE...\n");
		return 2;
	}
	for (int i = 3; i < argc; i++) {
		Figures f = read(argv[i], argv[1], argv[2]);
		if (f.runs_function)
			printf("%s %s %lld %lld %lld %lld\n", argv[i], f.trigger.c_str(), f.instructions, f.waits,
			       f.emulator, f.stamp);
	}
	return 0;
}
