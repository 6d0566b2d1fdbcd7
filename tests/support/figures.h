// Figures a stress test reports: printed, and appended to stress-figures.txt in the build folder.
#ifndef PENDISPLAY_TEST_FIGURES_H
#define PENDISPLAY_TEST_FIGURES_H

#include <string>

// One line of "test: name=value, ...".
void report_figures(const std::string &test, const std::string &figures);

// Descriptors the process has open now.
int open_descriptors();

#endif
