// The settings window: the pen's status, its output and rotation, the pressure curve, a test canvas, calibration.
#ifndef PENDISPLAY_SETTINGS_SETTINGS_WINDOW_H
#define PENDISPLAY_SETTINGS_SETTINGS_WINDOW_H

#include <QWidget>

#include <string>

#include "pendisplay.h"
#include "profile/profile.h"

class QComboBox;
class QLabel;
class QProcess;
class QProgressBar;
class CurveGraph;
class TestCanvas;

struct SettingsPlace {
	std::string profile;  // the file the bridge reads for this pen and output
	std::string tool;     // pendisplay-tool, run for doctor and calibrate
	int pressure_max = 0; // the pen's raw maximum
	std::string monitor;  // which monitor, on which connector, the profile is for
};

class SettingsWindow : public QWidget {
public:
	explicit SettingsWindow(const SettingsPlace &place, QWidget *parent = nullptr);
	// A pen point from the library, in desktop pixels; on the window's thread.
	void pen_point(const PEN_POINT &p);
	// Runs doctor again and shows what it says.
	void refresh_status();
	// doctor's JSON in words.
	void show_status(const QByteArray &json);
	void reset();

	CurveGraph *curve_graph() const { return graph_; }
	TestCanvas *canvas() const { return canvas_; }
	QLabel *status() const { return status_; }
	QProgressBar *pressure_bar() const { return bar_; }
	QComboBox *output_chooser() const { return output_; }
	QComboBox *rotation_chooser() const { return rotation_; }
	// The profile's path, its problems and what the last save did.
	QLabel *profile_note() const { return saved_; }

private:
	void load();
	template <typename F> void change(F &&edit);
	void show_profile();

	SettingsPlace place_;
	profile::Profile profile_;
	QLabel *status_;
	QLabel *saved_;
	QComboBox *output_;
	QComboBox *rotation_;
	CurveGraph *graph_;
	QProgressBar *bar_;
	TestCanvas *canvas_;
	QProcess *doctor_ = nullptr;
};

#endif
