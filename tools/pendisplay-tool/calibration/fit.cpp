// The calibration fit: medians, least squares on the targets, the checks that refuse a bad fit.
#include "calibration/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace calibration {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Sorts its own copy, so the caller's order stays. An even count averages the two middle values:
// 1, 2, 4, 9 gives 3. v must hold at least one value; fit() turns back a target without samples
// first.
double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double determinant(const Matrix &m)
{
	return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
	       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Cramer's rule: the system is 3 by 3 and its determinant is checked anyway.
std::array<double, 3> solve(const Matrix &m, double det, const std::array<double, 3> &rhs)
{
	std::array<double, 3> out;
	for (int col = 0; col < 3; col++) {
		// Each unknown needs a fresh copy, with only its own column replaced by the right-hand
		// side. det must not be zero, which fit() checks before calling.
		Matrix r = m;
		for (int row = 0; row < 3; row++)
			r[row][col] = rhs[row];
		out[col] = determinant(r) / det;
	}
	return out;
}

std::string pixels(double v)
{
	char text[32];
	snprintf(text, sizeof text, "%.1f px", v);
	return text;
}

std::string percent(double share)
{
	char text[32];
	snprintf(text, sizeof text, "%g %%", share * 100);
	return text;
}

// The pixel distance between two positions on the output.
double distance(Position a, Position b, OutputSize size)
{
	// Positions are fractions of the output, so each axis is scaled by its own size: on 1920x1080
	// a step of 0.1 is 192 px across but 108 px down.
	return std::hypot((a.x - b.x) * size.width, (a.y - b.y) * size.height);
}

// Why the taps cannot fix a plane, or "" when they can: two on one spot,
// or all of them along one line (the spread across it next to nothing).
std::string degenerate(const std::vector<Position> &taps, const std::vector<size_t> &number, OutputSize size, double diagonal)
{
	// Compares each pair once. number holds the targets' numbers counted from 1, because taps
	// leaves out the check targets and its indices can differ from theirs.
	for (size_t i = 0; i < taps.size(); i++)
		for (size_t j = i + 1; j < taps.size(); j++)
			if (distance(taps[i], taps[j], size) < residual_limit_share * diagonal)
				return "the taps on targets " + std::to_string(number[i]) + " and " + std::to_string(number[j]) +
				       " land on the same spot";
	double mx = 0, my = 0;
	for (Position p : taps) {
		mx += p.x * size.width / taps.size();
		my += p.y * size.height / taps.size();
	}
	double sxx = 0, syy = 0, sxy = 0;
	for (Position p : taps) {
		double dx = p.x * size.width - mx, dy = p.y * size.height - my;
		sxx += dx * dx;
		syy += dy * dy;
		sxy += dx * dy;
	}
	// The two spreads of the taps, along their main axis and across it.
	double mean = (sxx + syy) / 2, root = std::sqrt(std::max(0.0, mean * mean - (sxx * syy - sxy * sxy)));
	// These are the eigenvalues of the scatter matrix. With sxx, syy and sxy all 100, mean and
	// root are 100, so along is 200 and across 0: a slanting line, which sxx and syy alone would
	// not show.
	double along = mean + root, across = mean - root;
	// The spreads are sums of squares, so 1e-4 here is a hundredth in length.
	if (across <= 1e-4 * along)
		return "the taps lie on one line";
	return "";
}

// In the same order as corners in fit(), which indexes both with one counter.
const char *corner_names[] = {"top left", "top right", "bottom right", "bottom left"};

} // namespace

// The medians of x and y are taken apart, so a few stray samples hardly move the result, which
// need not be one of the samples.
Position median_of(const std::vector<Position> &samples)
{
	std::vector<double> xs, ys;
	for (Position p : samples) {
		xs.push_back(p.x);
		ys.push_back(p.y);
	}
	return {median(xs), median(ys)};
}

// With a = 1.02, b = 0 and c = -0.01, an x of 0.5 stays at 0.5 while 0 moves to -0.01 and 1 to
// 1.01.
Position apply(const profile::Affine &a, Position p)
{
	return {a.a * p.x + a.b * p.y + a.c, a.d * p.x + a.e * p.y + a.f};
}

// Finds the affine correction that takes the median taps closest to their targets, then tests it.
// A refusal returns early with its reason and whatever was worked out by then, so a filled
// correction or residual does not mean the fit was accepted.
Fit fit(const std::vector<TargetTaps> &targets, OutputSize size)
{
	Fit out;
	if (size.width <= 0 || size.height <= 0) {
		out.reason = "the output has no size";
		return out;
	}
	double diagonal = std::hypot(size.width, size.height);
	std::vector<Position> taps;
	std::vector<size_t> number;
	for (size_t i = 0; i < targets.size(); i++) {
		if (targets[i].samples.empty()) {
			out.reason = "target " + std::to_string(i + 1) + " has no pen-down samples";
			return out;
		}
		out.median.push_back(median_of(targets[i].samples));
		// A check target gets its median but stays out of the equations, so that its residual
		// later tests the correction independently.
		if (!targets[i].check) {
			taps.push_back(out.median.back());
			number.push_back(i + 1);
		}
	}
	// Each coordinate has three unknowns and each tap gives one equation for it, so three taps are
	// the least that fix them.
	if (taps.size() < 3) {
		out.reason = "a correction needs taps on three targets at least";
		return out;
	}
	out.reason = degenerate(taps, number, size, diagonal);
	if (!out.reason.empty())
		return out;

	// The normal equations: one matrix for both coordinates.
	Matrix m = {};
	std::array<double, 3> rx = {}, ry = {};
	// i runs over all targets and k only over the taps used. This skip must match the one that
	// filled taps, or taps would be paired with the wrong targets.
	for (size_t k = 0, i = 0; i < targets.size(); i++) {
		if (targets[i].check)
			continue;
		Position p = taps[k++];
		const double row[3] = {p.x, p.y, 1};
		for (int r = 0; r < 3; r++) {
			// Sums the products of (x, y, 1) with itself; with rx and ry this is the system whose
			// solution has the least squared error.
			for (int c = 0; c < 3; c++)
				m[r][c] += row[r] * row[c];
			rx[r] += row[r] * targets[i].target.x;
			ry[r] += row[r] * targets[i].target.y;
		}
	}
	double det = determinant(m);
	// The limit is relative to the diagonal's product, so it does not shift with the number of
	// taps. The negated comparison also refuses a determinant that is NaN.
	if (!(std::fabs(det) > 1e-12 * std::fabs(m[0][0] * m[1][1] * m[2][2]))) {
		out.reason = "the taps give a singular system";
		return out;
	}
	std::array<double, 3> x = solve(m, det, rx), y = solve(m, det, ry);
	out.correction = {x[0], x[1], x[2], y[0], y[1], y[2]};
	for (double v : {x[0], x[1], x[2], y[0], y[1], y[2]})
		if (!std::isfinite(v)) {
			out.reason = "the taps give a singular system";
			return out;
		}

	// Covers the check targets too, in pixels and in the order of targets.
	for (size_t i = 0; i < targets.size(); i++)
		out.residual.push_back(distance(apply(out.correction, out.median[i]), targets[i].target, size));

	// The shift of an affine map is largest at a corner, so testing these four bounds it over the
	// whole output.
	const Position corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	double corner_limit = corner_limit_share * diagonal;
	for (int c = 0; c < 4; c++) {
		double moved = distance(apply(out.correction, corners[c]), corners[c], size);
		if (moved > corner_limit) {
			out.reason = std::string("the correction would move the ") + corner_names[c] + " corner by " +
				     pixels(moved) + ", more than the limit of " + pixels(corner_limit) +
				     " (" + percent(corner_limit_share) + " of the output's diagonal)";
			return out;
		}
	}
	double residual_limit = residual_limit_share * diagonal;
	// With just three fitted targets the correction passes through them all, up to rounding, so
	// only a check target can show a bad tap here.
	for (size_t i = 0; i < targets.size(); i++)
		if (out.residual[i] > residual_limit) {
			out.reason = "target " + std::to_string(i + 1) + (targets[i].check ? " (the check)" : "") +
				     " is still " + pixels(out.residual[i]) + " off after the correction, more than " +
				     pixels(residual_limit) + " (" + percent(residual_limit_share) + " of the diagonal): the taps do not fit one correction";
			return out;
		}
	// Reached only when no test above has refused the fit.
	out.accepted = true;
	return out;
}

} // namespace calibration
