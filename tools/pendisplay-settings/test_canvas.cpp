// The test canvas: strokes from the pen (or a mouse, at half pressure), each segment as wide as its pressure.
#include "test_canvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const double thinnest = 1, widest = 14;

} // namespace

TestCanvas::TestCanvas(QWidget *parent) : QWidget(parent)
{
	setMinimumSize(240, 160);
	setAccessibleName("test canvas");
	setCursor(Qt::CrossCursor);
}

void TestCanvas::add(QPointF at, double pressure)
{
	// A lift stores no dot and needs no repaint; it only makes the next pressed point open a new
	// stroke.
	if (pressure <= 0) {
		down_ = false;
		return;
	}
	// Opened at the first pressed dot, so hovering leaves no empty strokes and strokes() counts
	// only drawn ones.
	if (!down_)
		strokes_.emplace_back();
	down_ = true;
	strokes_.back().push_back({at, pressure});
	update();
}

void TestCanvas::pen_at(QPoint desktop, double pressure)
{
	QPoint at = mapFromGlobal(desktop);
	// A stroke leaving the canvas ends there.
	add(at, rect().contains(at) ? pressure : 0);
}

void TestCanvas::clear()
{
	strokes_.clear();
	// Without this, a pen still down would make add() call back() on an empty strokes_.
	down_ = false;
	update();
}

void TestCanvas::mousePressEvent(QMouseEvent *e) { add(e->localPos(), 0.5); }
void TestCanvas::mouseMoveEvent(QMouseEvent *e)
{
	if (e->buttons() & Qt::LeftButton)
		add(e->localPos(), 0.5);
}
// The position is unused: zero pressure returns before a dot is stored.
void TestCanvas::mouseReleaseEvent(QMouseEvent *) { add({}, 0); }

void TestCanvas::paintEvent(QPaintEvent *)
{
	QPainter p(this);
	p.setRenderHint(QPainter::Antialiasing);
	p.fillRect(rect(), Qt::white);
	p.setPen(QPen(QColor(200, 200, 200), 1));
	p.drawRect(rect().adjusted(0, 0, -1, -1));
	if (strokes_.empty()) {
		p.setPen(QColor(150, 150, 150));
		p.drawText(rect(), Qt::AlignCenter, "Write here with the pen to try the pressure");
	}
	for (const std::vector<Dot> &s : strokes_)
		for (size_t i = 0; i < s.size(); i++) {
			// The first dot joins to itself, and the round cap shows that zero-length line as a
			// spot.
			const Dot &from = s[i ? i - 1 : 0], &to = s[i];
			// The segment's end sets its width: pressure 0.5 gives 1 + 13 * 0.5 = 7.5.
			double w = thinnest + (widest - thinnest) * to.pressure;
			p.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
			p.drawLine(from.at, to.at);
		}
}
