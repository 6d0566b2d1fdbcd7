// The pressure curve's graph: drawing the curve and its handles, dragging them within the unit square.
#include "curve_graph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "profile/pressure_feel.h"

namespace {

// Draws a pressure curve in a centred square and lets the user drag its two control points. Curve
// values run from 0 to 1 with y upwards; to_widget turns them into pixels and mouseMoveEvent does
// the reverse, both through plot(), so the two must change together. A press picks a handle, moves
// only change the curve and repaint, and the release reports the result to the callback.
const int margin = 14;
const int grab_radius = 16;

} // namespace

CurveGraph::CurveGraph(QWidget *parent) : QWidget(parent)
{
	setMinimumSize(200, 200);
	setAccessibleName("pressure curve");
}

void CurveGraph::set_curve(const profile::Curve &c)
{
	curve_ = c;
	update();
}

void CurveGraph::show_pressure(double x)
{
	pressure_ = x;
	update();
}

QRectF CurveGraph::plot() const
{
	// A widget of 200 x 260 gives a side of 200 - 28 = 172, with the square at left 14, top 44.
	int side = std::min(width(), height()) - 2 * margin;
	return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

QPointF CurveGraph::to_widget(double x, double y) const
{
	QRectF r = plot();
	return {r.left() + x * r.width(), r.bottom() - y * r.height()};
}

QPoint CurveGraph::handle(int i) const
{
	return i == 0 ? to_widget(curve_.x1, curve_.y1).toPoint() : to_widget(curve_.x2, curve_.y2).toPoint();
}

void CurveGraph::paintEvent(QPaintEvent *)
{
	QPainter p(this);
	p.setRenderHint(QPainter::Antialiasing);
	QRectF r = plot();
	p.fillRect(rect(), palette().base());
	p.setPen(QPen(palette().mid(), 1));
	for (int i = 0; i <= 4; i++) {
		p.drawLine(to_widget(i / 4.0, 0), to_widget(i / 4.0, 1));
		p.drawLine(to_widget(0, i / 4.0), to_widget(1, i / 4.0));
	}
	p.setPen(QPen(palette().dark(), 1, Qt::DashLine));
	p.drawLine(to_widget(0, 0), handle(0));
	p.drawLine(to_widget(1, 1), handle(1));

	QPainterPath path(to_widget(0, 0));
	// Both this line and the pressure dot below take their height from curve_at, so the dot sits
	// on the curve.
	for (int i = 1; i <= 100; i++)
		path.lineTo(to_widget(i / 100.0, curve_at(curve_, i / 100.0)));
	p.setPen(QPen(palette().highlight(), 3));
	p.drawPath(path);

	p.setPen(QPen(palette().text(), 1));
	p.setBrush(palette().button());
	for (int i = 0; i < 2; i++)
		p.drawEllipse(handle(i), 7, 7);
	if (pressure_ >= 0) {
		p.setPen(QPen(QColor(220, 60, 40), 2));
		p.drawLine(to_widget(pressure_, 0), to_widget(pressure_, 1));
		p.setBrush(QColor(220, 60, 40));
		p.drawEllipse(to_widget(pressure_, curve_at(curve_, pressure_)), 5, 5);
	}
	p.setPen(palette().text().color());
	p.drawText(r.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, "output");
	p.drawText(r.adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom, "pen pressure");
}

void CurveGraph::mousePressEvent(QMouseEvent *e)
{
	dragging_ = -1;
	// The limit shrinks to the nearest distance so far, so where both handles are in reach the
	// closer one wins; at equal distance it is handle 1.
	double best = grab_radius;
	for (int i = 0; i < 2; i++) {
		double d = std::hypot(e->pos().x() - handle(i).x(), e->pos().y() - handle(i).y());
		if (d <= best) {
			best = d;
			dragging_ = i;
		}
	}
}

void CurveGraph::mouseMoveEvent(QMouseEvent *e)
{
	if (dragging_ < 0)
		return;
	QRectF r = plot();
	// Clamping keeps a handle on the border when the pointer leaves the square. With left 14 and
	// width 172, pointer x 100 gives 0.5.
	double x = std::clamp((e->pos().x() - r.left()) / r.width(), 0.0, 1.0);
	double y = std::clamp((r.bottom() - e->pos().y()) / r.height(), 0.0, 1.0);
	(dragging_ == 0 ? curve_.x1 : curve_.x2) = x;
	(dragging_ == 0 ? curve_.y1 : curve_.y2) = y;
	update();
}

void CurveGraph::mouseReleaseEvent(QMouseEvent *e)
{
	if (dragging_ < 0)
		return;
	// Takes in the release position first, so the callback gets the final curve.
	mouseMoveEvent(e);
	dragging_ = -1;
	if (changed_)
		changed_(curve_);
}
