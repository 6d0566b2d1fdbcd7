// The pressure curve as a graph: the Bezier from (0,0) to (1,1), its two control points dragged by hand.
#ifndef PENDISPLAY_SETTINGS_CURVE_GRAPH_H
#define PENDISPLAY_SETTINGS_CURVE_GRAPH_H

#include <QWidget>

#include <functional>

#include "profile/profile.h"

class CurveGraph : public QWidget {
public:
	explicit CurveGraph(QWidget *parent = nullptr);
	void set_curve(const profile::Curve &c);
	const profile::Curve &curve() const { return curve_; }
	// Called once a drag ends, with the curve it left.
	void on_changed(std::function<void(const profile::Curve &)> f) { changed_ = std::move(f); }
	// The pen's pressure now (0..1), drawn on the curve; below 0: none.
	void show_pressure(double x);
	// Where control point 0 or 1 is drawn, in the widget's pixels.
	QPoint handle(int i) const;
	QSize sizeHint() const override { return {260, 260}; }

protected:
	void paintEvent(QPaintEvent *) override;
	void mousePressEvent(QMouseEvent *e) override;
	void mouseMoveEvent(QMouseEvent *e) override;
	void mouseReleaseEvent(QMouseEvent *e) override;

private:
	QRectF plot() const;
	QPointF to_widget(double x, double y) const;

	profile::Curve curve_;
	int dragging_ = -1;
	double pressure_ = -1;
	std::function<void(const profile::Curve &)> changed_;
};

#endif
