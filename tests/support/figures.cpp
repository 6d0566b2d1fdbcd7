// Writes stress figures where scripts/test.sh collects them.
#include "figures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

void report_figures(const std::string &test, const std::string &figures)
{
	fprintf(stderr, "%s: %s\n", test.c_str(), figures.c_str());
	std::ofstream(PENDISPLAY_FIGURES, std::ios::app) << test << ": " << figures << "\n";
}

int open_descriptors()
{
	int n = 0;
	for (auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
		(void)entry;
		n++;
	}
	return n - 1; // the iterator's own
}
