// Renders watched strokes to a picture: the monitor's rectangle, strokes whose width follows pressure.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPen>

#include "watching/picture.h"

#include "cli/files.h"

namespace {

constexpr int image_width = 960;
constexpr double margin = 0.05; // of the monitor's width, around it
// Average pressure at which a line reaches its greatest width; anything above is drawn no wider.
constexpr double full_pressure = 4096;

QImage render(const std::vector<TimedPoint> &points, const MONITOR_BOUNDS &monitor)
{
	// At least 1, so an empty monitor rectangle can't make the scale divide by zero.
	double width = std::max(1, monitor.right - monitor.left);
	double height = std::max(1, monitor.bottom - monitor.top);
	// The same pad goes on all four sides. A 1920x1080 monitor gets a pad of 96 and a scale of 960
	// / 2112, so the image is 960x578.
	double pad = width * margin;
	double scale = image_width / (width + 2 * pad);
	QImage image(image_width, std::max(1, int((height + 2 * pad) * scale)), QImage::Format_RGB32);
	image.fill(QColor(236, 236, 236));

	QPainter painter(&image);
	painter.setRenderHint(QPainter::Antialiasing);
	// Takes off the monitor's origin first, so a monitor placed away from 0,0 still fills the
	// picture.
	auto at = [&](const PEN_POINT &p) {
		return QPointF((p.x - monitor.left + pad) * scale, (p.y - monitor.top + pad) * scale);
	};
	painter.setPen(QPen(QColor(120, 120, 120), 2));
	painter.setBrush(Qt::white);
	painter.drawRect(QRectF(pad * scale, pad * scale, width * scale, height * scale));

	// Consecutive points with the pen down make a stroke.
	for (size_t i = 1; i < points.size(); i++) {
		// Either end being up breaks the line, so a lone pen-down point draws nothing.
		const PEN_POINT &a = points[i - 1].point, &b = points[i].point;
		if (a.pressure <= 0 || b.pressure <= 0)
			continue;
		// Width follows the mean pressure of both ends: two points at 2048 give 0.5 + 6.0 * 0.5 =
		// 3.5 pixels.
		double w = 0.5 + 6.0 * std::min(1.0, (a.pressure + b.pressure) / (2 * full_pressure));
		painter.setPen(QPen(QColor(20, 40, 120), w, Qt::SolidLine, Qt::RoundCap));
		painter.drawLine(at(a), at(b));
	}
	painter.end();
	return image;
}

} // namespace

std::string picture_format(const std::string &path)
{
	size_t dot = path.rfind('.');
	size_t slash = path.rfind('/');
	// A dot before the last slash belongs to a directory, as in /a.b/c, and is no suffix.
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return "";
	// Lowered to match Qt's lower-case names, so x.PNG gives png.
	QByteArray suffix = QByteArray::fromStdString(path.substr(dot + 1)).toLower();
	return QImageWriter::supportedImageFormats().contains(suffix) ? suffix.toStdString() : "";
}

std::string known_picture_formats()
{
	std::string list;
	for (const QByteArray &f : QImageWriter::supportedImageFormats())
		list += (list.empty() ? "" : ", ") + f.toStdString();
	return list;
}

bool render_picture(const std::string &path, const std::string &format, const std::vector<TimedPoint> &points,
		    const MONITOR_BOUNDS &monitor, std::string &error)
{
	// Encoded in memory first, so that every write and the close of the
	// file itself are checked here.
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	QImageWriter writer(&buffer, QByteArray::fromStdString(format));
	// A failed encoding returns before the file at path is touched.
	if (!writer.write(render(points, monitor))) {
		error = writer.errorString().toStdString();
		return false;
	}
	return write_whole_file(path, bytes.constData(), size_t(bytes.size()), error);
}
