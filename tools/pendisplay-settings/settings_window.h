// The settings window: the pen's status, its output and rotation, the pressure's feel, limits and bar, a test canvas, calibration.
#ifndef PENDISPLAY_SETTINGS_SETTINGS_WINDOW_H
#define PENDISPLAY_SETTINGS_SETTINGS_WINDOW_H

#include <QWidget>

#include <string>

#include "last_change.h"
#include "pen/attached_pen.h"
#include "pendisplay.h"
#include "profile/profile.h"
#include "profile/profile_watch.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProcess;
class QProgressBar;
class QPushButton;
class CurveGraph;
class LeftHanded;
class PenFollow;
class QSocketNotifier;
class PressureBar;
class PressureLimits;
class ProximityTimeout;
class TestCanvas;
class TipFeel;

struct SettingsPlace {
	std::string profile;  // the file the bridge reads for this pen and output
	std::string tool;     // pendisplay-tool, run for doctor and calibrate
	int pressure_max = 0; // the pen's raw maximum
	std::string monitor;  // which monitor, on which connector, the profile is for
	// Whether the library holds the pen: without it, the window edits no
	// profile until the user picks the pen's model.
	bool attached = true;
	PenIds ids = {}; // the pen's, when attached
};

class SettingsWindow : public QWidget {
public:
	explicit SettingsWindow(const SettingsPlace &place, QWidget *parent = nullptr);
	~SettingsWindow() override;
	// A pen point from the library, in desktop pixels; on the window's thread.
	void pen_point(const PEN_POINT &p);
	// Runs doctor again and shows what it says.
	void refresh_status();
	// doctor's JSON in words.
	void show_status(const QByteArray &json);
	void reset();
	// Puts back the profile as it was before the last change.
	void undo();

	CurveGraph *curve_graph() const { return graph_; }
	TipFeel *tip_feel() const { return feel_; }
	TestCanvas *canvas() const { return canvas_; }
	QLabel *status() const { return status_; }
	// What the desktop gets, after the range, the threshold and the curve.
	QProgressBar *pressure_bar() const { return bar_; }
	// The pen's raw pressure, with the threshold's and the range's marks.
	PressureBar *raw_bar() const { return raw_bar_; }
	PressureLimits *pressure_limits() const { return limits_; }
	ProximityTimeout *proximity_timeout() const { return proximity_; }
	QComboBox *output_chooser() const { return output_; }
	QComboBox *rotation_chooser() const { return rotation_; }
	LeftHanded *left_handed() const { return left_handed_; }
	QPushButton *undo_button() const { return undo_button_; }
	// The profile's path, its problems and what the last save did.
	QLabel *profile_note() const { return saved_; }
	// Which pen's settings are shown: the attached pen's, or the model
	// picked while none is attached.
	QComboBox *model_chooser() const { return model_; }
	// "Use the pen in every program": checked while a bridge runs.
	QCheckBox *bridge_switch() const { return switch_; }
	// What the switch last did, or where no user manager answers, the line
	// that does it by hand.
	QLabel *bridge_note() const { return switch_note_; }
	// The file edited now; empty while no pen and no model is picked.
	const std::string &profile_path() const { return place_.profile; }

private:
	void load();
	template <typename F> bool change(F &&edit);
	void set_key(const std::string &key, const std::string &value);
	bool write(const profile::Profile &p, const std::vector<profile::Problem> &problems);
	void show_profile();
	void calibrate();
	void follow();
	void pen_changed(bool attached, const PenIds &ids);
	void edit_pen(const PenIds &ids);
	void pick_model(int index);
	void watch_profile();
	void profile_changed();
	void turn_bridge(bool on);

	SettingsPlace place_;
	profile::Profile profile_;
	LastChange last_;
	QLabel *status_;
	QLabel *saved_;
	QComboBox *output_;
	QComboBox *rotation_;
	LeftHanded *left_handed_;
	ProximityTimeout *proximity_;
	TipFeel *feel_;
	CurveGraph *graph_;
	PressureBar *raw_bar_;
	PressureLimits *limits_;
	QProgressBar *bar_;
	TestCanvas *canvas_;
	QPushButton *undo_button_;
	QProcess *doctor_ = nullptr;
	bool doctor_again_ = false; // something changed while doctor ran
	QComboBox *model_;
	QWidget *editing_; // the controls that write the profile
	QCheckBox *switch_;
	QLabel *switch_note_;
	PenFollow *follow_ = nullptr;
	ProfileWatch watch_;
	QSocketNotifier *watch_notice_ = nullptr;
};

#endif
