// The live pressure bar: raw values as the pen gives them, the tip's and full pressure's marks, the lightest and firmest press.
#include "pressure_bar.h"

#include <QPainter>

#include <algorithm>

namespace {

const int margin = 6;

} // namespace

PressureBar::PressureBar(QWidget *parent) : QWidget(parent)
{
	setAccessibleName("raw pen pressure");
	setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PressureBar::show_feel(const PressureFeel &f, int device_max)
{
	device_max_ = device_max;
	tip_ = f.threshold;
	full_ = f.max >= 0 ? f.max : device_max;
	update();
}

void PressureBar::show_raw(int raw)
{
	raw_ = std::max(0, raw);
	firmest_ = std::max(firmest_, raw_);
	press_peak_ = std::max(press_peak_, raw_);
	if (raw_ == 0 && press_peak_ > 0) {
		lightest_ = lightest_ > 0 ? std::min(lightest_, press_peak_) : press_peak_;
		press_peak_ = 0;
	}
	update();
}

// The pen's own maximum, or past it where a mark or a press lies beyond
// (a range set for another pen, a pen that is not known).
int PressureBar::scale() const
{
	return std::max({device_max_, full_, tip_ + 1, firmest_, 1});
}

QRect PressureBar::groove() const
{
	return QRect(margin, margin, width() - 2 * margin, height() / 2 - margin);
}

int PressureBar::x_of(int raw) const
{
	QRect g = groove();
	return g.left() + int(double(std::clamp(raw, 0, scale())) * (g.width() - 1) / scale() + 0.5);
}

void PressureBar::paintEvent(QPaintEvent *)
{
	QPainter p(this);
	QRect g = groove();
	p.fillRect(g, palette().base());
	p.setPen(palette().mid().color());
	p.drawRect(g.adjusted(0, 0, -1, -1));
	// Below the tip the desktop gets nothing: the fill says so in grey.
	bool touching = raw_ > tip_;
	QColor fill = !touching ? palette().mid().color() : raw_ >= full_ ? QColor(40, 150, 60)
									  : palette().highlight().color();
	if (raw_ > 0)
		p.fillRect(QRect(QPoint(g.left() + 1, g.top() + 1), QPoint(x_of(raw_), g.bottom() - 1)), fill);

	p.setPen(palette().text().color());
	QFontMetrics m = fontMetrics();
	int label_y = g.bottom() + 2 + m.ascent();
	auto mark = [&](int raw, const QString &label, Qt::PenStyle style) {
		int x = x_of(raw);
		p.setPen(QPen(palette().text().color(), 2, style));
		p.drawLine(x, g.top() - 3, x, g.bottom() + 2);
		int w = m.horizontalAdvance(label);
		p.drawText(std::clamp(x - w / 2, 0, width() - w), label_y, label);
	};
	mark(tip_, QString("tip %1").arg(tip_), Qt::SolidLine);
	if (full_ > 0)
		mark(full_, QString("full %1").arg(full_), Qt::SolidLine);
	// The lightest and the firmest press, which the buttons beside take.
	p.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
	for (int press : {lightest_, firmest_})
		if (press > 0)
			p.drawLine(x_of(press), g.top(), x_of(press), g.bottom());
	QString now = QString("raw %1").arg(raw_);
	if (raw_ > 0 && !touching)
		now += ", no touch";
	else if (raw_ > 0 && raw_ >= full_)
		now += ", full";
	p.setPen(palette().text().color());
	p.drawText(g.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, now);
}
