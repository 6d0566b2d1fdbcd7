// The calibrate window: targets one after another, a tap on each (the last taken back with Backspace), the fit, the save.
#include "calibration/window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <cstdarg>

#include "calibration/targets.h"

namespace calibration {

namespace {

const QColor background(32, 32, 36);
const QColor ink(235, 235, 235);
const QColor target_colour(255, 200, 0);
const QColor refused_colour(255, 110, 90);

void draw_cross(QPainter &p, QPoint at, int arm)
{
	p.drawLine(at.x() - arm, at.y(), at.x() + arm, at.y());
	p.drawLine(at.x(), at.y() - arm, at.x(), at.y() + arm);
	p.drawEllipse(at, arm / 3, arm / 3);
}

} // namespace

// Keeps lines without closing it, so the stream must stay open as long as the window. The first
// target is reported only from showEvent.
Window::Window(const QRect &rect, Save save, FILE *lines) : rect_(rect), save_(std::move(save)), lines_(lines)
{
	setWindowTitle("pendisplay-tool calibrate");
	setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
	setGeometry(rect);
	setCursor(Qt::BlankCursor);
	setFocusPolicy(Qt::StrongFocus);
	begin();
}

void Window::say(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	vfprintf(lines_, format, args);
	va_end(args);
	fputc('\n', lines_);
	// Flushed per line, so a reader at the other end of a pipe gets each line as it happens.
	fflush(lines_);
}

QPoint Window::target_pixel(int i) const
{
	// The qualified name reaches the free function, which this method hides. It rounds down: a
	// share of 0.1 on 1366 pixels gives pixel 136.
	return {calibration::target_pixel(targets[i].x, rect_.width()), calibration::target_pixel(targets[i].y, rect_.height())};
}

// Back to the first target with nothing tapped. shown_, early_ and outcome_ are left alone, so a
// restart neither waits for a show event nor loses what was decided.
void Window::begin()
{
	current_ = 0;
	pen_down_ = false;
	skip_press_ = false;
	taps_.clear();
	samples_.clear();
	fit_ = {};
	done_ = false;
	message_.clear();
}

void Window::showEvent(QShowEvent *)
{
	// Qt sends a show event each time the window is shown again; only the first may announce a
	// target and replay points.
	if (shown_)
		return;
	// Set before the replay below, or take would put the points straight back into early_.
	shown_ = true;
	activateWindow();
	setFocus();
	show_target();
	// Taps that came while the window was being mapped count in order.
	std::vector<Early> early;
	early.swap(early_);
	for (const Early &p : early)
		take(p.at, p.pressure);
}

void Window::show_target()
{
	QPoint at = target_pixel(current_);
	say("target %d of %d at %d %d", current_ + 1, target_count, rect_.x() + at.x(), rect_.y() + at.y());
	update();
}

void Window::take(Position at, int pressure)
{
	if (!shown_) {
		early_.push_back({at, pressure});
		return;
	}
	// Contact is tracked even when the sample is dropped, because the lift is what restarts,
	// closes or ends a skipped press.
	if (pressure > 0) {
		pen_down_ = true;
		if (!done_ && !skip_press_)
			samples_.push_back(at);
		return;
	}
	// Hovering points have no pressure either; only the first one after contact counts as the
	// lift.
	if (!pen_down_)
		return;
	pen_down_ = false;
	if (skip_press_) {
		skip_press_ = false;
		return;
	}
	// A tap ends when the pen lifts.
	if (done_) {
		if (outcome_ == Outcome::saved) {
			close();
			return;
		}
		begin();
		show_target();
		return;
	}
	tapped();
}

void Window::tapped()
{
	// There is at least one sample here: a press that is neither skipped nor made after the fit
	// stores its first point as it sets pen_down_.
	Position m = median_of(samples_);
	say("target %d tapped at %.1f %.1f from %zu samples", current_ + 1, rect_.x() + m.x * rect_.width(),
	    rect_.y() + m.y * rect_.height(), samples_.size());
	// The target where it was drawn: the centre of its pixel.
	QPoint drawn = target_pixel(current_);
	// On 1366 pixels, pixel 136 becomes 136.5 / 1366, slightly under the nominal 0.1.
	Position target = {position_of_pixel(drawn.x(), rect_.width()), position_of_pixel(drawn.y(), rect_.height())};
	taps_.push_back({target, samples_, current_ == check_target});
	samples_.clear();
	// After the last target current_ equals target_count and is no valid index; finish sets done_,
	// which keeps paintEvent and Backspace from using it.
	if (++current_ < target_count) {
		show_target();
		return;
	}
	finish();
}

// A tap that missed is taken back before the fit is made: the last
// target tapped is shown again, and so on back to the first. A press under
// way counts for neither.
void Window::tap_again()
{
	samples_.clear();
	// With the pen still down, the rest of that press and its lift must not count as a tap on the
	// target now shown.
	skip_press_ = pen_down_;
	if (taps_.empty()) {
		update();
		return;
	}
	taps_.pop_back();
	// Steps back together with taps_, whose size equals current_ while targets are being tapped.
	current_--;
	say("target %d to tap again", current_ + 1);
	show_target();
}

void Window::finish()
{
	done_ = true;
	fit_ = fit(taps_, {rect_.width(), rect_.height()});
	for (size_t i = 0; i < fit_.residual.size(); i++)
		say("target %zu residual %.2f px", i + 1, fit_.residual[i]);
	if (!fit_.accepted) {
		message_ = "Refused: " + fit_.reason + ".";
		fprintf(stderr, "calibrate: refused: %s\n", fit_.reason.c_str());
		say("refused: %s", fit_.reason.c_str());
		update();
		return;
	}
	std::string error;
	if (!save_(fit_.correction, error)) {
		// A failed save is painted like a refusal, and outcome_ stays left, so the next tap starts
		// again.
		fit_.accepted = false;
		message_ = "Not saved: " + error + ".";
		fprintf(stderr, "calibrate: %s\n", error.c_str());
		update();
		return;
	}
	outcome_ = Outcome::saved;
	const profile::Affine &a = fit_.correction;
	say("correction %.6f %.6f %.6f %.6f %.6f %.6f", a.a, a.b, a.c, a.d, a.e, a.f);
	message_ = "Saved.";
	update();
}

void Window::keyPressEvent(QKeyEvent *e)
{
	// Once saved, every key closes the window, Backspace included.
	if (e->key() == Qt::Key_Escape || outcome_ == Outcome::saved) {
		close();
		return;
	}
	if (e->key() == Qt::Key_Backspace && !done_) {
		tap_again();
		return;
	}
	QWidget::keyPressEvent(e);
}

void Window::closeEvent(QCloseEvent *e)
{
	if (outcome_ != Outcome::saved)
		say("left without saving");
	e->accept();
}

void Window::paintEvent(QPaintEvent *)
{
	QPainter p(this);
	p.setRenderHint(QPainter::Antialiasing);
	p.fillRect(rect(), background);
	QFont font = p.font();
	font.setPointSize(14);
	p.setFont(font);
	// An output 1080 pixels high gives an arm of 27; small ones stop at 12.
	int arm = std::max(12, std::min(width(), height()) / 40);
	QRect text_box(0, height() / 3, width(), height() / 3);

	if (!done_) {
		p.setPen(QPen(target_colour, 2));
		draw_cross(p, target_pixel(current_), arm);
		p.setPen(ink);
		QString what = QString("Touch the centre of the cross with the pen tip, then lift it (%1 of %2%3).\n"
				       "Backspace taps the last target again; Esc leaves without saving.")
				       .arg(current_ + 1)
				       .arg(target_count)
				       .arg(current_ == check_target ? ", the check" : "");
		p.drawText(text_box, Qt::AlignCenter, what);
		return;
	}
	// Every target with its residual beside it.
	for (int i = 0; i < target_count; i++) {
		QPoint at = target_pixel(i);
		p.setPen(QPen(ink, 1));
		draw_cross(p, at, arm / 2);
		// The bound keeps the index valid when the fit returns fewer residuals than targets.
		if (i < int(fit_.residual.size()))
			p.drawText(at + QPoint(arm, -arm / 2), QString("%1 px").arg(fit_.residual[i], 0, 'f', 1));
	}
	p.setPen(fit_.accepted ? ink : refused_colour);
	QString next = fit_.accepted ? "Tap or press a key to close." : "Tap to start again; Esc leaves without saving.";
	p.drawText(text_box, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(message_) + "\n" + next);
}

} // namespace calibration
