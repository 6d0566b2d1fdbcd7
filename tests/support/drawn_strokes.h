// Where draw's picture puts its strokes: inside the monitor's rectangle or outside it.
#ifndef PENDISPLAY_TEST_DRAWN_STROKES_H
#define PENDISPLAY_TEST_DRAWN_STROKES_H

#include <QColor>
#include <QImage>

struct DrawnStrokes {
	int strokes = 0; // dark blue pixels
	int outside = 0; // of those, the ones beyond the monitor's rectangle
};

// The monitor's rectangle is drawn with a 5 % margin of its width on every
// side; strokes are dark blue.
inline DrawnStrokes drawn_strokes(const QImage &image, int monitor_width, int monitor_height)
{
	double scale = image.width() / (monitor_width * 1.1);
	double pad = monitor_width * 0.05 * scale;
	DrawnStrokes d;
	for (int y = 0; y < image.height(); y++) {
		for (int x = 0; x < image.width(); x++) {
			QColor c = image.pixelColor(x, y);
			if (c.blue() > 90 && c.red() < 80) {
				d.strokes++;
				d.outside += x < pad || x > pad + monitor_width * scale || y < pad ||
					     y > pad + monitor_height * scale;
			}
		}
	}
	return d;
}

#endif
