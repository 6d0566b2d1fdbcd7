// The test canvas: the pen's strokes drawn with the pressure, after the curve, as their width.
#ifndef PENDISPLAY_SETTINGS_TEST_CANVAS_H
#define PENDISPLAY_SETTINGS_TEST_CANVAS_H

#include <QWidget>

#include <vector>

class TestCanvas : public QWidget {
public:
	explicit TestCanvas(QWidget *parent = nullptr);
	// A point at a desktop position with a pressure from 0 to 1 (0: the
	// pen lifted, which ends the stroke).
	void pen_at(QPoint desktop, double pressure);
	void clear();
	size_t strokes() const { return strokes_.size(); }
	QSize sizeHint() const override { return {420, 260}; }

protected:
	void paintEvent(QPaintEvent *) override;
	void mousePressEvent(QMouseEvent *e) override;
	void mouseMoveEvent(QMouseEvent *e) override;
	void mouseReleaseEvent(QMouseEvent *e) override;

private:
	struct Dot {
		QPointF at;
		double pressure;
	};
	void add(QPointF at, double pressure);

	std::vector<std::vector<Dot>> strokes_;
	bool down_ = false;
};

#endif
