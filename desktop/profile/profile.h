// The pen's profile: one plain-text file per pen and output, its keys, their checks, its atomic write.
#ifndef PENDISPLAY_DESKTOP_PROFILE_PROFILE_H
#define PENDISPLAY_DESKTOP_PROFILE_PROFILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace profile {

// The correction calibration finds, on positions within the pen's output
// counted from 0 to 1 each way: x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
	double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
	bool operator==(const Affine &) const = default;
};

// The pressure curve: a cubic Bezier from (0,0) to (1,1) through the
// control points (x1,y1) and (x2,y2), each from 0 to 1.
struct Curve {
	double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
	bool operator==(const Curve &) const = default;
};

enum class Rotation { normal,
		      left,
		      inverted,
		      right };

// -1 stands for "the device's or the bridge's own default".
struct Profile {
	std::string output; // the output the pen maps onto; empty: the library's choice
	Rotation rotation = Rotation::normal;
	Affine calibration;
	Curve curve;
	int pressure_min = 0;
	int pressure_max = -1;
	int tip_threshold = -1;
	int proximity_timeout_ms = -1;
	bool operator==(const Profile &) const = default;
};

enum class ProblemKind {
	not_taken,  // the line is left out: its key keeps its default
	again,      // a key given again: this later line is taken, a warning
	unreadable, // the file as a whole (line 0) could not be read
};

// A line of a file that was not taken, or taken with a warning, and why.
// Bytes of the file in the text are escaped (printable()).
struct Problem {
	int line = 0;
	std::string text;
	ProblemKind kind = ProblemKind::not_taken;
};

// $XDG_CONFIG_HOME/pendisplay, else $HOME/.config/pendisplay.
std::string folder();
// The file for a pen on an output, in folder().
std::string path_for(uint16_t vendor, uint16_t product, const std::string &output);

// The most a profile may hold: its keys take a few hundred bytes.
inline constexpr size_t max_file_size = 256 * 1024;

// A missing file gives the defaults and no problem; so does one that is
// not a regular file (read through its links) within max_file_size, with
// the reason as a problem of line 0. Opened without blocking: a FIFO put
// there would never answer.
Profile load(const std::string &path, std::vector<Problem> &problems);
Profile parse(const std::string &text, std::vector<Problem> &problems);
// A new file of p: a comment, then the keys that differ from their defaults.
std::string format(const Profile &p);
// The file's text with p's values in: the value on the line of each key
// that changes is replaced (the later line of a key given twice), a key
// back at its default loses its lines, a key new to the file is added at
// its end. Every other byte stays: comments, blank lines, lines not taken,
// the order; but each line naming a key in cleared (a key reset) goes.
std::string edit(const std::string &text, const Profile &p, const std::vector<std::string> &cleared = {});
// Writes edit() of the file (format() where there is none) to a temporary
// file beside it, then renames it over; false with error when the file
// there cannot be read (it is left as it is) or written.
bool save(const std::string &path, const Profile &p, std::string &error, const std::vector<std::string> &cleared = {});
// Whether the file has lines that are not taken or cannot be read: what a
// reset of every key replaces (a key given twice is only a warning).
bool broken(const std::vector<Problem> &problems);
bool unreadable(const std::vector<Problem> &problems);
// Puts p in place of a broken file. The file as it was (its links followed;
// a regular file only, never a FIFO or a device) is renamed beside itself
// to NAME.broken, NAME.broken.2 and on when that is taken, and a new file
// of p is written; copy: where the old one went, empty when there was none.
bool replace(const std::string &path, const Profile &p, std::string &copy, std::string &error);

// One key at a time, for `pendisplay-tool config`, with the checks load makes.
const std::vector<std::string> &keys();
bool get(const Profile &p, const std::string &key, std::string &value);
bool set(Profile &p, const std::string &key, const std::string &value, std::string &error);
bool reset(Profile &p, const std::string &key);
// set(), then the checks against the pen (raw maximum device_max, 0 when
// unknown): range_problem, then threshold_problem. A change a user makes
// (config set, the settings window) is refused alike wherever it is made;
// p is left as it was on a refusal.
bool set_for_pen(Profile &p, const std::string &key, const std::string &value, int device_max, std::string &error);

// The bounds of the numbers the keys take, for a control that offers them.
inline constexpr int max_raw_pressure = 65535;
inline constexpr int min_proximity_timeout_ms = 1;
inline constexpr int max_proximity_timeout_ms = 60000;

// The file part of an output RandR names nothing for (no X display, or the
// library's rectangle matches no output): "2f52:6621@unnamed.conf".
inline constexpr const char unnamed_output[] = "unnamed";
// The file's name in folder(): vendor:product in four hex digits each, '@',
// the output with anything but letters, digits and ". _ + -" made '_'.
std::string file_name_for(uint16_t vendor, uint16_t product, const std::string &output);
// The key's default in words ("normal", "the library's choice"); empty for
// an unknown key.
std::string default_text(const std::string &key);
// Whether the key has its default (an unknown key has).
bool is_default(const Profile &p, const std::string &key);
// Why the threshold never lets the pen touch under the profile's range, or
// the device's (device_max, raw) where the profile gives none; empty when
// it does touch. threshold -1 is the default and always fits.
std::string threshold_problem(const Profile &p, int threshold, int device_max);
// Why the profile's pressure range starts where the pen (raw maximum
// device_max, 0 when unknown) never reaches; empty when it does not.
std::string range_problem(const Profile &p, int device_max);

// The text with control bytes and bytes that are not UTF-8 written \xHH,
// so that a file's bytes cannot drive the terminal they are shown on.
std::string printable(const std::string &text);
// The file a path names once its symbolic links are followed (the last
// may dangle); the path itself when it is no link.
std::string resolved_path(const std::string &path);

// Makes each missing folder of path 0700; false with error when path is
// not a folder or cannot be made.
bool make_folders(const std::string &path, std::string &error);

// A calibration's coefficients stay within this; and its determinant
// |a e - b d| above the other, or it folds the panel onto a line.
inline constexpr double max_calibration_coefficient = 10;
inline constexpr double min_calibration_determinant = 0.01;

} // namespace profile

#endif
