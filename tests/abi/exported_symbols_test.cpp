// The library exports exactly the expected dynamic symbols, with the expected sizes for data.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "output_capture.h"

namespace {

// name -> size ("" for functions)
using SymbolTable = std::map<std::string, std::string>;

// Builds two tables, one from a list file and one from nm's view of the built library, and
// compares them both ways. Sizes are compared as decimal text. A listed name without a size keeps
// an empty one, which is how functions appear in both tables.
SymbolTable expected_symbols()
{
	SymbolTable table;
	std::istringstream in(read_file(PENDISPLAY_EXPECTED_SYMBOLS));
	std::string line;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream fields(line);
		std::string name, size;
		fields >> name >> size;
		table[name] = size;
	}
	return table;
}

SymbolTable exported_symbols()
{
	SymbolTable table;
	FILE *nm = popen("nm -D --defined-only -S " PENDISPLAY_LIBRARY, "r");
	if (!nm)
		return table;
	char line[512];
	while (fgets(line, sizeof line, nm)) {
		std::istringstream fields(line);
		std::string address, size, type, name;
		fields >> address >> size >> type >> name;
		// With three columns the name lands in type and the type in size, so both move one place
		// right.
		if (name.empty()) // no size column
			name = type, type = size, size.clear();
		// Function sizes change with the build, so they are dropped. Data sizes come in hex: 2800
		// becomes "10240".
		if (type == "T")
			table[name] = "";
		else
			table[name] = std::to_string(std::stoul(size, nullptr, 16));
	}
	pclose(nm);
	return table;
}

} // namespace

TEST(ExportedSymbols, MatchTheListExactly)
{
	SymbolTable expected = expected_symbols();
	SymbolTable actual = exported_symbols();
	ASSERT_FALSE(actual.empty()) << "nm found no symbols in " PENDISPLAY_LIBRARY;

	for (auto &[name, size] : expected) {
		auto it = actual.find(name);
		if (it == actual.end())
			ADD_FAILURE() << "missing: " << name;
		else
			EXPECT_EQ(it->second, size) << "size of " << name;
	}
	// The first loop cannot see an export that the list lacks; this one does.
	for (auto &[name, size] : actual)
		EXPECT_TRUE(expected.count(name)) << "unexpected export: " << name;
}
