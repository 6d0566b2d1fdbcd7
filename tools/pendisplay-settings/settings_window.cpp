// The settings window: its widgets, the profile read and written on each change, its undo, doctor's findings in words.
#include "settings_window.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include "bridge_switch.h"
#include "curve_graph.h"
#include "left_handed.h"
#include "pen_follow.h"
#include "pendisplay_diag.h"
#include "pressure_bar.h"
#include "pressure_limits.h"
#include "profile/pressure_feel.h"
#include "profile/profile_file.h"
#include "proximity_timeout.h"
#include "test_canvas.h"
#include "tip_feel.h"

namespace {

// Shows one pen profile in widgets and writes it back to its file after each edit. Every edit goes
// through change(), which reloads the file, applies the edit, saves, and only then updates
// profile_ and the widgets. Pen points use profile_ to drive the pressure bar, the graph and the
// test canvas. The status text comes from a separate doctor process whose JSON arrives
// asynchronously, so the window is usable before the answer is there.
const char *rotation_names[] = {"normal", "left", "inverted", "right"};

// Ctrl+Z in a number box would undo its text alone, which Enter has
// already written; the window's undo is the one a user means there.
class UndoPassesThrough : public QObject {
public:
	using QObject::QObject;
	bool eventFilter(QObject *, QEvent *e) override
	{
		if (e->type() != QEvent::ShortcutOverride || !static_cast<QKeyEvent *>(e)->matches(QKeySequence::Undo))
			return false;
		e->ignore();
		return true;
	}
};

// A key that is missing, null or not a string gives the fallback.
QString text_of(const QJsonValue &v, const QString &none)
{
	return v.isString() ? v.toString() : none;
}

QString id_text(unsigned vendor, unsigned product)
{
	return QString::asprintf("%04x:%04x", vendor, product);
}

// The bridge's state and what starts it, in words; what it lacks is doctor's advice.
void bridge_lines(const QJsonObject &d, QStringList &lines)
{
	QJsonObject bridge = d["bridge"].toObject();
	QString output = text_of(d["bridge_output"], "");
	if (bridge["running"].toBool())
		lines << QString("The bridge runs (process %1)%2.")
				 .arg(bridge["pid"].toInt())
				 .arg(output.isEmpty() ? QString() : " and maps the pen onto " + output);
	else
		lines << QString("No bridge runs: other programs get no pen.");
	QJsonObject login = d["login_start"].toObject();
	lines << (login["starts"].toBool() ? QString("The bridge starts at each login.")
					   : QString("Nothing starts the bridge at login."));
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
	auto *pen_row = new QHBoxLayout;
	model_ = new QComboBox;
	model_->setAccessibleName("the pen's model");
	if (!place_.attached)
		model_->addItem("No pen attached: pick its model", QString());
	for (const pendisplay_device_id &d : pendisplay_accepted_devices)
		model_->addItem(QString("The settings of %1").arg(id_text(d.vendor, d.product)), id_text(d.vendor, d.product));
	if (place_.attached)
		model_->setCurrentIndex(std::max(0, model_->findData(id_text(place_.ids.vendor, place_.ids.product))));
	model_->setEnabled(!place_.attached);
	switch_ = new QCheckBox("Use the pen in every program");
	switch_->setToolTip("Starts the bridge now and at each login, through systemd's user manager.");
	pen_row->addWidget(model_);
	pen_row->addStretch(1);
	pen_row->addWidget(switch_);
	status_layout->addLayout(pen_row);
	switch_note_ = new QLabel;
	switch_note_->setWordWrap(true);
	switch_note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
	status_layout->addWidget(switch_note_);
	top->addWidget(status_box);

	editing_ = new QWidget;
	auto *middle = new QHBoxLayout(editing_);
	middle->setContentsMargins(0, 0, 0, 0);
	auto *output_box = new QGroupBox("Output");
	auto *form = new QFormLayout(output_box);
	output_ = new QComboBox;
	output_->addItem("The pen's own (the library's choice)", QString());
	for (QScreen *s : QGuiApplication::screens())
		output_->addItem(s->name(), s->name());
	rotation_ = new QComboBox;
	for (const char *name : rotation_names)
		rotation_->addItem(name);
	left_handed_ = new LeftHanded;
	proximity_ = new ProximityTimeout;
	form->addRow("Maps onto", output_);
	form->addRow("Rotation", rotation_);
	form->addRow(left_handed_);
	form->addRow("Leaves after", proximity_);
	auto *calibrate = new QPushButton("Calibrate...");
	auto *reset_button = new QPushButton("Reset");
	undo_button_ = new QPushButton("Undo");
	undo_button_->setToolTip("Puts back the profile as it was before the last change (Ctrl+Z).");
	undo_button_->setEnabled(false);
	auto *edits = new QHBoxLayout;
	edits->addWidget(reset_button);
	edits->addWidget(undo_button_);
	form->addRow(calibrate);
	form->addRow(edits);
	saved_ = new QLabel;
	saved_->setWordWrap(true);
	form->addRow(saved_);
	middle->addWidget(output_box);

	auto *curve_box = new QGroupBox("Pressure");
	auto *curve_layout = new QVBoxLayout(curve_box);
	feel_ = new TipFeel;
	graph_ = new CurveGraph;
	raw_bar_ = new PressureBar;
	limits_ = new PressureLimits(raw_bar_);
	bar_ = new QProgressBar;
	bar_->setRange(0, 1000);
	bar_->setValue(0);
	bar_->setFormat("the desktop gets %p %");
	bar_->setAccessibleName("pen pressure");
	auto *bars = new QVBoxLayout;
	bars->addWidget(raw_bar_);
	bars->addWidget(bar_);
	bars->addStretch(1);
	auto *live = new QHBoxLayout;
	live->addLayout(bars, 1);
	live->addWidget(limits_);
	curve_layout->addWidget(feel_);
	curve_layout->addWidget(graph_, 1);
	curve_layout->addLayout(live);
	middle->addWidget(curve_box, 1);
	top->addWidget(editing_, 1);

	auto *canvas_box = new QGroupBox("Try it");
	auto *canvas_layout = new QVBoxLayout(canvas_box);
	canvas_ = new TestCanvas;
	auto *clear = new QPushButton("Clear");
	canvas_layout->addWidget(canvas_, 1);
	canvas_layout->addWidget(clear, 0, Qt::AlignRight);
	top->addWidget(canvas_box, 1);

	load();
	connect(output_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
		change([&](profile::Profile &p, std::string &) {
			p.output = output_->itemData(i).toString().toStdString();
			return true;
		});
	});
	connect(rotation_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { set_key("rotation", rotation_names[i]); });
	KeyChange key = [this](const std::string &k, const std::string &v) { set_key(k, v); };
	left_handed_->on_change(key);
	proximity_->on_change(key);
	limits_->on_change(key);
	auto to_curve = [this](const profile::Curve &c) {
		change([&](profile::Profile &p, std::string &) {
			p.curve = c;
			return true;
		});
	};
	graph_->on_changed(to_curve);
	feel_->on_chosen(to_curve);
	connect(clear, &QPushButton::clicked, canvas_, &TestCanvas::clear);
	connect(reset_button, &QPushButton::clicked, this, &SettingsWindow::reset);
	connect(undo_button_, &QPushButton::clicked, this, &SettingsWindow::undo);
	auto *undo_key = new QShortcut(QKeySequence::Undo, this);
	connect(undo_key, &QShortcut::activated, this, &SettingsWindow::undo);
	auto *pass = new UndoPassesThrough(this);
	// A spin box hands the key to its text field without a filter between.
	for (QAbstractSpinBox *b : findChildren<QAbstractSpinBox *>())
		b->installEventFilter(pass);
	connect(calibrate, &QPushButton::clicked, this, &SettingsWindow::calibrate);
	connect(model_, QOverload<int>::of(&QComboBox::activated), this, &SettingsWindow::pick_model);
	connect(switch_, &QCheckBox::clicked, this, &SettingsWindow::turn_bridge);
	follow();
	watch_profile();
	refresh_status();
}

// The pen, the profile and the bridge, each told by its own notice.
void SettingsWindow::follow()
{
	follow_ = new PenFollow(place_.attached, this);
	follow_->on_pen([this](bool attached, const PenIds &ids) { pen_changed(attached, ids); });
	follow_->on_bridge([this] { refresh_status(); });
}

void SettingsWindow::pen_changed(bool attached, const PenIds &ids)
{
	place_.attached = attached;
	model_->setEnabled(!attached);
	if (attached) {
		model_->setCurrentIndex(std::max(0, model_->findData(id_text(ids.vendor, ids.product))));
		edit_pen(ids);
	}
	refresh_status();
}

// The profile this pen's bridge reads: its ids, the library's monitor.
void SettingsWindow::edit_pen(const PenIds &ids)
{
	place_.ids = ids;
	if (ids.pressure_max > 0)
		place_.pressure_max = ids.pressure_max;
	profile::PenProfile found = profile::find_pen_profile(ids, "pendisplay-settings");
	profile::take_over(found, "pendisplay-settings");
	place_.monitor = profile::monitor_words(found);
	if (found.path != place_.profile) {
		place_.profile = found.path;
		last_ = LastChange();
		watch_profile();
	}
	load();
}

void SettingsWindow::pick_model(int index)
{
	QString id = model_->itemData(index).toString();
	unsigned vendor = 0, product = 0;
	if (id.isEmpty() || sscanf(id.toUtf8().constData(), "%x:%x", &vendor, &product) != 2)
		return;
	PenIds ids;
	ids.vendor = uint16_t(vendor);
	ids.product = uint16_t(product);
	edit_pen(ids);
}

void SettingsWindow::watch_profile()
{
	delete watch_notice_;
	watch_notice_ = nullptr;
	std::string error;
	if (place_.profile.empty() || !watch_.watch(place_.profile, error))
		return;
	watch_notice_ = new QSocketNotifier(watch_.fd(), QSocketNotifier::Read, this);
	connect(watch_notice_, &QSocketNotifier::activated, this, &SettingsWindow::profile_changed);
}

// A save of the window's own reads back as what it shows; anything else
// came from elsewhere (config set, calibrate, an editor) and is shown.
void SettingsWindow::profile_changed()
{
	if (!watch_.changed())
		return;
	std::vector<profile::Problem> problems;
	profile::Profile now = profile::load(place_.profile, problems);
	if (now == profile_ && problems.empty())
		return;
	load();
	saved_->setText(saved_->text() + "\nChanged elsewhere; shown as it is now.");
	refresh_status();
}

void SettingsWindow::turn_bridge(bool on)
{
	QString words;
	switch_bridge(on, words);
	switch_note_->setText(words);
	refresh_status();
}

// A doctor or calibrate still running is ended with the window, and its
// end would land in the half-destroyed window's slots.
SettingsWindow::~SettingsWindow()
{
	for (QProcess *run : findChildren<QProcess *>())
		run->disconnect(this);
}

void SettingsWindow::load()
{
	editing_->setEnabled(!place_.profile.empty());
	if (place_.profile.empty()) {
		saved_->setText("No pen display is attached: pick its model above to see and edit its settings.");
		return;
	}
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
	left_handed_->show_profile(profile_);
	proximity_->show_profile(profile_);
	graph_->set_curve(profile_.curve);
	feel_->show_curve(profile_.curve);
	raw_bar_->show_feel(feel_of(profile_, place_.pressure_max, profile_.tip_threshold), place_.pressure_max);
	limits_->show_profile(profile_, place_.pressure_max);
	undo_button_->setEnabled(last_.undoable());
}

// Its own process, its own window: the settings stay usable, and the
// correction it saves is read back when it ends, a change like any other
// for Undo.
void SettingsWindow::calibrate()
{
	std::vector<profile::Problem> problems;
	profile::Profile before = profile::load(place_.profile, problems);
	auto *run = new QProcess(this);
	connect(run, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this, run, before](int, QProcess::ExitStatus) {
		std::vector<profile::Problem> ignored;
		if (profile::load(place_.profile, ignored) != before)
			last_.remember(before);
		load();
		run->deleteLater();
	});
	run->start(QString::fromStdString(place_.tool), {"calibrate"});
}

bool SettingsWindow::write(const profile::Profile &p, const std::vector<profile::Problem> &problems)
{
	std::string error;
	if (!profile::save(place_.profile, p, error)) {
		QString advice = profile::unreadable(problems) ? " Reset replaces it by the defaults and keeps it beside." : "";
		saved_->setText(QString("Not saved: %1.%2").arg(QString::fromStdString(error), advice));
		show_profile();
		return false;
	}
	profile_ = p;
	saved_->setText(QString("Saved in %1").arg(QString::fromStdString(place_.profile)));
	show_profile();
	return true;
}

// Reads the file again first, so a key changed meanwhile by
// `pendisplay-tool config` or calibrate is kept; the save edits the line of
// the key that changes, so lines that are not taken stay as they are. An
// edit that refuses (false, error in words) leaves the file as it was and
// the controls showing it.
template <typename F> bool SettingsWindow::change(F &&edit)
{
	std::vector<profile::Problem> problems;
	profile::Profile before = profile::load(place_.profile, problems);
	profile::Profile p = before;
	std::string error;
	if (!edit(p, error)) {
		saved_->setText(QString("Not changed: %1.").arg(QString::fromStdString(error)));
		show_profile();
		return false;
	}
	if (p == before) {
		show_profile();
		return true;
	}
	if (!write(p, problems))
		return false;
	last_.remember(before);
	show_profile();
	return true;
}

// Through the profile's own checks against this pen, as `config set`:
// the same refusals in the same words.
void SettingsWindow::set_key(const std::string &key, const std::string &value)
{
	change([&](profile::Profile &p, std::string &error) {
		if (value.empty())
			return profile::reset(p, key);
		return profile::set_for_pen(p, key, value, place_.pressure_max, error);
	});
}

// Written as any change is; one step only, so a second Undo does nothing.
void SettingsWindow::undo()
{
	if (!last_.undoable())
		return;
	std::vector<profile::Problem> problems;
	profile::load(place_.profile, problems);
	profile::Profile before = last_.take();
	if (!write(before, problems)) {
		// Not written: still there to undo once the file can be.
		last_.remember(before);
		show_profile();
		return;
	}
	saved_->setText(QString("Undone; saved in %1").arg(QString::fromStdString(place_.profile)));
	show_profile();
}

// A file with lines that are not taken, or that cannot be read, would keep
// them through a reset in place: it goes aside (NAME.broken), and the
// window says where.
void SettingsWindow::reset()
{
	std::vector<profile::Problem> problems;
	profile::Profile before = profile::load(place_.profile, problems);
	if (!profile::broken(problems)) {
		change([](profile::Profile &p, std::string &) {
			p = profile::Profile();
			return true;
		});
		return;
	}
	std::string copy, error;
	if (!profile::replace(place_.profile, profile::Profile(), copy, error)) {
		saved_->setText(QString("Not reset: %1.").arg(QString::fromStdString(error)));
		return;
	}
	profile_ = profile::Profile();
	last_.remember(before);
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
	raw_bar_->show_raw(point.pressure);
	limits_->presses_seen();
	graph_->show_pressure(point.pressure > 0 ? raw : -1);
	canvas_->pen_at({point.x, point.y}, felt);
}

void SettingsWindow::refresh_status()
{
	if (doctor_) {
		doctor_again_ = true;
		return;
	}
	doctor_ = new QProcess(this);
	connect(doctor_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this](int, QProcess::ExitStatus) {
		show_status(doctor_->readAllStandardOutput());
		doctor_->deleteLater();
		doctor_ = nullptr;
		if (doctor_again_) {
			doctor_again_ = false;
			refresh_status();
		}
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
	bridge_lines(d, lines);
	bool usable = d["usable"].toBool();
	bool at_login = d["login_start"].toObject()["starts"].toBool();
	QJsonArray advice = d["advice"].toArray();
	if (usable && at_login && advice.isEmpty())
		lines << QString("Everything needed is in place.");
	else if (usable)
		lines << QString("The pen works now; still missing:");
	else
		lines << QString("The pen cannot be used in every program yet:");
	for (const QJsonValue &a : advice)
		lines << QString::fromUtf8("\u2022 ") + a.toString();
	status_->setText(lines.join("\n"));
	bool running = d["bridge"].toObject()["running"].toBool();
	switch_->setChecked(running);
	switch_->setText(running ? "Use the pen in every program (the bridge runs)"
				 : "Use the pen in every program (no bridge runs)");
}
