// Draws the latency distributions of the three readers as cumulative curves in a PNG.
#ifndef PENDISPLAY_BENCH_LATENCY_PLOT_H
#define PENDISPLAY_BENCH_LATENCY_PLOT_H

#include <string>
#include <vector>

bool plot_latencies(const std::string &png, const std::vector<double> (&samples)[3], const char *const (&names)[3]);

#endif
