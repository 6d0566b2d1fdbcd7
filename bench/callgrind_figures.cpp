// Reads callgrind outputs of one reader thread: instructions and calls to poll, i.e. cycles.
//   callgrind_figures FUNCTION FILE...  ->  "FILE instructions polls" for the thread running FUNCTION
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Figures {
	long long instructions = 0;
	long long polls = 0;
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

Figures read(const std::string &path, const std::string &function)
{
	Figures f;
	std::ifstream in(path);
	std::map<std::string, std::string> names; // fn and cfn share one table
	std::string line, callee;
	while (std::getline(in, line)) {
		if (line.rfind("fn=", 0) == 0) {
			if (name_of(line.substr(3), names).find(function) != std::string::npos)
				f.runs_function = true;
		} else if (line.rfind("cfn=", 0) == 0) {
			callee = name_of(line.substr(4), names);
		} else if (line.rfind("calls=", 0) == 0) {
			long long n = std::stoll(line.substr(6));
			if (callee == "poll" || callee == "__poll")
				f.polls += n;
		} else if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
			f.instructions = std::stoll(line.substr(line.find(':') + 1));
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
			printf("%s %lld %lld\n", argv[i], f.instructions, f.polls);
	}
	return 0;
}
