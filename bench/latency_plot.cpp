// Cumulative latency curves on a logarithmic time axis, one colour per reader.
#include "latency_plot.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// Plots each reader's samples as an empirical cumulative curve in an in-memory image and saves it,
// returning whether the save worked. Two lambdas map microseconds and fractions to pixels, and
// grid, axis labels and curves all go through them, so they stay aligned. Samples are sorted in a
// copy, which leaves the caller's order alone, and a reader without samples gets neither curve nor
// legend. The application object lives only for this call, and Qt allows one at a time.
bool plot_latencies(const std::string &png, const std::vector<double> (&samples)[3], const char *const (&names)[3])
{
	// Text needs fonts, and fonts need a GUI application; offscreen will do.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	int argc = 1;
	char arg0[] = "bench";
	char *argv[] = {arg0, nullptr};
	QGuiApplication app(argc, argv);

	const int w = 900, h = 520, left = 70, right = 20, top = 40, bottom = 60;
	QImage image(w, h, QImage::Format_RGB32);
	image.fill(Qt::white);
	QPainter p(&image);
	p.setRenderHint(QPainter::Antialiasing);
	const double lo = 1, hi = 1000; // microseconds, log scale
	auto x_of = [&](double us) {
		// Clamping puts 0, whose logarithm is minus infinity, on the left edge and anything over
		// 1000 on the right. For 10 us, t is 1/3 and x is 70 + 810/3 = 340.
		double t = (std::log10(std::clamp(us, lo, hi)) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
		return left + t * (w - left - right);
	};
	// Image y grows downwards, hence 1 - q: the median lies at 40 + 0.5 * 420 = 250.
	auto y_of = [&](double q) { return top + (1 - q) * (h - top - bottom); };

	p.setPen(QColor(200, 200, 200));
	for (double us : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
		p.drawLine(QPointF(x_of(us), top), QPointF(x_of(us), h - bottom));
		p.drawText(QPointF(x_of(us) - 10, h - bottom + 18), QString::number(us));
	}
	for (double q : {0.0, 0.25, 0.5, 0.75, 0.9, 1.0}) {
		p.drawLine(QPointF(left, y_of(q)), QPointF(w - right, y_of(q)));
		p.drawText(QPointF(10, y_of(q) + 4), QString::number(q));
	}
	p.drawText(QPointF(left + (w - left - right) / 2 - 60, h - 15), "microseconds (log scale)");
	p.setPen(Qt::black);
	p.drawText(QPointF(left, 25), "report-to-callback latency at 1 kHz: cumulative fraction over microseconds (log)");

	const QColor colours[3] = {QColor(20, 60, 200), QColor(200, 60, 20), QColor(40, 150, 40)};
	for (int r = 0; r < 3; r++) {
		std::vector<double> v = samples[r];
		if (v.empty())
			continue;
		std::sort(v.begin(), v.end());
		QPainterPath path;
		// Thins long runs to roughly 2000 points: 18000 samples give a step of 9.
		for (size_t i = 0; i < v.size(); i += std::max<size_t>(1, v.size() / 2000)) {
			QPointF pt(x_of(v[i]), y_of(double(i + 1) / double(v.size())));
			if (i == 0)
				path.moveTo(pt);
			else
				path.lineTo(pt);
		}
		p.setPen(QPen(colours[r], 2));
		p.setBrush(Qt::NoBrush);
		p.drawPath(path);
		p.drawText(QPointF(w - 200, top + 20 + 18 * r), names[r]);
	}
	p.end();
	return image.save(QString::fromStdString(png), "PNG");
}
