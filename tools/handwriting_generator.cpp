// Synthesises a recording of the word "pen" written on the digitizer: strokes, pressure and pen lifts.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "recording.h"
#include "virtual_digitizer.h"

namespace {

struct Point {
	double x, y;
};
using Stroke = std::vector<Point>; // control points in letter units: x 0..1, y 0 baseline, 1 x-height

struct Letter {
	double left; // raw x of the letter's left edge
	std::vector<Stroke> strokes;
};

constexpr double baseline = 8800, x_height = 2600, letter_width = 2600;
constexpr double sample_ms = 5; // the digitizer reports at 200 Hz
constexpr double speed = 14;    // raw units per millisecond while writing
constexpr double full_pressure = 2600;

Point catmull_rom(Point p0, Point p1, Point p2, Point p3, double t)
{
	auto f = [t](double a, double b, double c, double d) {
		return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
	};
	return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

// Dense path through the control points, in raw units.
std::vector<Point> trace(const Letter &letter, const Stroke &stroke)
{
	std::vector<Point> raw;
	for (Point p : stroke)
		raw.push_back({letter.left + p.x * letter_width, baseline - p.y * x_height});
	std::vector<Point> path;
	for (size_t i = 0; i + 1 < raw.size(); i++) {
		Point p0 = raw[i ? i - 1 : 0], p3 = raw[i + 2 < raw.size() ? i + 2 : i + 1];
		for (int k = 0; k < 40; k++)
			path.push_back(catmull_rom(p0, raw[i], raw[i + 1], p3, k / 40.0));
	}
	path.push_back(raw.back());
	return path;
}

struct Writer {
	std::vector<recording::RecordedReport> reports;
	double now = 0;
	std::mt19937 jitter{7};

	void emit(Point p, double pressure)
	{
		std::normal_distribution<double> wobble(0, 2.0);
		auto clamp = [](double v) { return uint16_t(std::lround(std::fmin(std::fmax(v, 0), 65535))); };
		reports.push_back({now, test_pen::report(clamp(p.x + wobble(jitter)), clamp(p.y + wobble(jitter)),
							 clamp(pressure))});
		now += sample_ms;
	}

	// Samples the path at the writing speed; pressure rises and falls at the ends.
	void write(const std::vector<Point> &path)
	{
		double length = 0;
		std::vector<double> at{0};
		for (size_t i = 1; i < path.size(); i++)
			at.push_back(length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y));
		size_t seg = 0;
		for (double s = 0; s <= length; s += speed * sample_ms) {
			while (seg + 2 < at.size() && at[seg + 1] < s)
				seg++;
			double t = (s - at[seg]) / std::fmax(at[seg + 1] - at[seg], 1e-9);
			Point p = {path[seg].x + t * (path[seg + 1].x - path[seg].x), path[seg].y + t * (path[seg + 1].y - path[seg].y)};
			double edge = std::fmin(s, length - s) / 250;
			double pressure = full_pressure * std::fmin(1, 0.25 + edge) * (0.9 + 0.1 * std::sin(s / 400));
			emit(p, pressure);
		}
	}

	// The pen hovers from one stroke's end to the next one's start.
	void lift(Point from, Point to, double ms)
	{
		int steps = int(ms / sample_ms);
		for (int i = 1; i <= steps; i++) {
			double t = double(i) / steps;
			emit({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y) - 300 * std::sin(t * M_PI)}, 0);
		}
	}
};

} // namespace

int main(int argc, char **argv)
{
	// One row a case, broken by hand where it reads best.
	// clang-format off
	const std::vector<Letter> word = {
		{5200, {{{0.12, 1.0}, {0.1, 0.4}, {0.08, -0.3}, {0.06, -1.0}},
			{{0.1, 0.75}, {0.45, 1.05}, {0.8, 0.7}, {0.7, 0.15}, {0.35, 0.0}, {0.1, 0.25}}}},
		{8200, {{{0.1, 0.45}, {0.75, 0.55}, {0.7, 0.95}, {0.35, 1.0}, {0.08, 0.6}, {0.2, 0.1}, {0.6, -0.02}, {0.92, 0.2}}}},
		{11200, {{{0.1, 1.0}, {0.1, 0.5}, {0.1, 0.0}},
			 {{0.1, 0.55}, {0.35, 0.98}, {0.65, 0.95}, {0.75, 0.5}, {0.8, 0.0}}}},
	};
	// clang-format on

	Writer w;
	Point last = {4200, baseline - 1.5 * x_height};
	for (const Letter &letter : word) {
		for (const Stroke &stroke : letter.strokes) {
			std::vector<Point> path = trace(letter, stroke);
			w.lift(last, path.front(), 160);
			w.write(path);
			last = path.back();
		}
	}
	w.lift(last, {last.x + 1500, last.y - 1500}, 300);

	std::string text = recording::format_recording(w.reports);
	FILE *out = argc > 1 ? fopen(argv[1], "w") : stdout;
	if (!out)
		return 1;
	fputs("# the word \"pen\", written at 200 reports a second, with pen lifts\n", out);
	fputs(text.c_str(), out);
	return out == stdout || fclose(out) == 0 ? 0 : 1;
}
