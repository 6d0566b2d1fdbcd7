// The settings window: its widgets, the profile read and written on each change, doctor's findings in words.
#include "settings_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "curve_graph.h"
#include "profile/pressure_feel.h"
#include "test_canvas.h"

namespace {

const char *rotation_names[] = {"normal", "left", "inverted", "right"};

QString text_of(const QJsonValue &v, const QString &none)
{
	return v.isString() ? v.toString() : none;
}

} // namespace

SettingsWindow::SettingsWindow(const SettingsPlace &place, QWidget *parent) : QWidget(parent), place_(place)
{
	setWindowTitle("Pen display settings");
	auto *top = new QVBoxLayout(this);

	auto *status_box = new QGroupBox("Pen and bridge");
	auto *status_layout = new QVBoxLayout(status_box);
	status_ = new QLabel("Asking pendisplay-tool doctor...");
	status_->setWordWrap(true);
	status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
	status_layout->addWidget(status_);
	top->addWidget(status_box);

	auto *middle = new QHBoxLayout;
	auto *output_box = new QGroupBox("Output");
	auto *form = new QFormLayout(output_box);
	output_ = new QComboBox;
	output_->addItem("The pen's own (the library's choice)", QString());
	for (QScreen *s : QGuiApplication::screens())
		output_->addItem(s->name(), s->name());
	rotation_ = new QComboBox;
	for (const char *name : rotation_names)
		rotation_->addItem(name);
	form->addRow("Maps onto", output_);
	form->addRow("Rotation", rotation_);
	auto *calibrate = new QPushButton("Calibrate...");
	auto *reset_button = new QPushButton("Reset");
	form->addRow(calibrate);
	form->addRow(reset_button);
	saved_ = new QLabel;
	saved_->setWordWrap(true);
	form->addRow(saved_);
	middle->addWidget(output_box);

	auto *curve_box = new QGroupBox("Pressure");
	auto *curve_layout = new QVBoxLayout(curve_box);
	graph_ = new CurveGraph;
	bar_ = new QProgressBar;
	bar_->setRange(0, 1000);
	bar_->setValue(0);
	bar_->setFormat("pen pressure %p %");
	bar_->setAccessibleName("pen pressure");
	curve_layout->addWidget(graph_, 1);
	curve_layout->addWidget(bar_);
	middle->addWidget(curve_box, 1);
	top->addLayout(middle, 1);

	auto *canvas_box = new QGroupBox("Try it");
	auto *canvas_layout = new QVBoxLayout(canvas_box);
	canvas_ = new TestCanvas;
	auto *clear = new QPushButton("Clear");
	canvas_layout->addWidget(canvas_, 1);
	canvas_layout->addWidget(clear, 0, Qt::AlignRight);
	top->addWidget(canvas_box, 1);

	load();
	connect(output_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
		change([&](profile::Profile &p) { p.output = output_->itemData(i).toString().toStdString(); });
	});
	connect(rotation_, QOverload<int>::of(&QComboBox::activated), this,
		[this](int i) { change([&](profile::Profile &p) { p.rotation = profile::Rotation(i); }); });
	graph_->on_changed([this](const profile::Curve &c) { change([&](profile::Profile &p) { p.curve = c; }); });
	connect(clear, &QPushButton::clicked, canvas_, &TestCanvas::clear);
	connect(reset_button, &QPushButton::clicked, this, &SettingsWindow::reset);
	connect(calibrate, &QPushButton::clicked, this, [this] {
		// Its own process, its own window: the settings stay usable, and
		// the correction it saves is read back when it ends.
		auto *run = new QProcess(this);
		connect(run, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this, run](int, QProcess::ExitStatus) {
			load();
			run->deleteLater();
		});
		run->start(QString::fromStdString(place_.tool), {"calibrate"});
	});
	refresh_status();
}

void SettingsWindow::load()
{
	std::vector<profile::Problem> problems;
	profile_ = profile::load(place_.profile, problems);
	QString said = QString("Profile: %1").arg(QString::fromStdString(place_.profile));
	if (!place_.monitor.empty())
		said += QString(" (for %1)").arg(QString::fromStdString(place_.monitor));
	for (const profile::Problem &p : problems)
		said += (p.line > 0 ? QString("\nline %1: ").arg(p.line) : QString("\n")) + QString::fromStdString(p.text);
	saved_->setText(said);
	show_profile();
}

void SettingsWindow::show_profile()
{
	int at = output_->findData(QString::fromStdString(profile_.output));
	if (at < 0) {
		output_->addItem(QString::fromStdString(profile_.output) + " (not connected)", QString::fromStdString(profile_.output));
		at = output_->count() - 1;
	}
	output_->setCurrentIndex(at);
	rotation_->setCurrentIndex(int(profile_.rotation));
	graph_->set_curve(profile_.curve);
}

// Reads the file again first, so a key changed meanwhile by
// `pendisplay-tool config` or calibrate is kept; the save edits the line of
// the key that changes, so lines that are not taken stay as they are.
template <typename F> void SettingsWindow::change(F &&edit)
{
	std::vector<profile::Problem> problems;
	profile::Profile p = profile::load(place_.profile, problems);
	edit(p);
	std::string error;
	if (!profile::save(place_.profile, p, error)) {
		QString advice = profile::unreadable(problems) ? " Reset replaces it by the defaults and keeps it beside." : "";
		saved_->setText(QString("Not saved: %1.%2").arg(QString::fromStdString(error), advice));
		show_profile();
		return;
	}
	profile_ = p;
	saved_->setText(QString("Saved in %1").arg(QString::fromStdString(place_.profile)));
	show_profile();
}

// A file with lines that are not taken, or that cannot be read, would keep
// them through a reset in place: it goes aside (NAME.broken), and the
// window says where.
void SettingsWindow::reset()
{
	std::vector<profile::Problem> problems;
	profile::load(place_.profile, problems);
	if (!profile::broken(problems)) {
		change([](profile::Profile &p) { p = profile::Profile(); });
		return;
	}
	std::string copy, error;
	if (!profile::replace(place_.profile, profile::Profile(), copy, error)) {
		saved_->setText(QString("Not reset: %1.").arg(QString::fromStdString(error)));
		return;
	}
	profile_ = profile::Profile();
	QString why = profile::unreadable(problems) ? "could not be read" : "had lines that are not taken";
	saved_->setText(QString("The profile %1: it is kept as %2, and the defaults are saved in %3.")
				.arg(why, QString::fromStdString(copy), QString::fromStdString(place_.profile)));
	show_profile();
}

void SettingsWindow::pen_point(const PEN_POINT &point)
{
	int max = profile_.pressure_max > 0 ? profile_.pressure_max : place_.pressure_max;
	double raw = max > 0 ? std::min(1.0, std::max(0.0, double(point.pressure) / max)) : 0;
	PressureFeel feel = feel_of(profile_, place_.pressure_max, profile_.tip_threshold);
	// What the bridge writes, so that the canvas touches where the desktop
	// does: nothing at or below the threshold, a little pressure above it.
	int axis_max = place_.pressure_max;
	double felt = axis_max > 0 ? double(touch_pressure(feel, point.pressure, axis_max)) / axis_max : 0;
	bar_->setValue(int(felt * 1000 + 0.5));
	graph_->show_pressure(point.pressure > 0 ? raw : -1);
	canvas_->pen_at({point.x, point.y}, felt);
}

void SettingsWindow::refresh_status()
{
	if (doctor_)
		return;
	doctor_ = new QProcess(this);
	connect(doctor_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this](int, QProcess::ExitStatus) {
		show_status(doctor_->readAllStandardOutput());
		doctor_->deleteLater();
		doctor_ = nullptr;
	});
	connect(doctor_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
		if (e != QProcess::FailedToStart)
			return;
		status_->setText(QString("Cannot run %1: %2").arg(QString::fromStdString(place_.tool), doctor_->errorString()));
		doctor_->deleteLater();
		doctor_ = nullptr;
	});
	doctor_->start(QString::fromStdString(place_.tool), {"doctor", "--json"});
}

void SettingsWindow::show_status(const QByteArray &json)
{
	QJsonParseError error;
	QJsonObject d = QJsonDocument::fromJson(json, &error).object();
	if (error.error != QJsonParseError::NoError) {
		status_->setText("pendisplay-tool doctor gave no answer that can be read.");
		return;
	}
	QStringList lines;
	QString node = text_of(d["attached"], "");
	lines << (node.isEmpty() ? QString("No pen display is attached.") : QString("The pen display is attached at %1.").arg(node));
	QString output = text_of(d["chosen_output"], "");
	lines << (output.isEmpty() ? QString("No output for the pen.") : QString("The pen maps onto %1.").arg(output));
	QString bridge = text_of(d["bridge_output"], "");
	if (!bridge.isEmpty())
		lines << QString("The bridge maps the pen onto %1.").arg(bridge);
	lines << (d["usable"].toBool() ? QString("Everything needed is in place.") : QString("The pen cannot be used yet:"));
	for (const QJsonValue &a : d["advice"].toArray())
		lines << QString::fromUtf8("\u2022 ") + a.toString();
	status_->setText(lines.join("\n"));
}
