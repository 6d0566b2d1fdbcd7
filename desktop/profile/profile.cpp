// The pen's profile: its keys in one table, their checks, the file's text edited in place and its atomic write.
#include "profile/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "utf8.h"

namespace profile {

namespace {

// The words of a value, split at blanks.
std::vector<std::string> words(const std::string &text)
{
	std::vector<std::string> out;
	size_t at = 0;
	while (at < text.size()) {
		size_t start = text.find_first_not_of(" \t", at);
		if (start == std::string::npos)
			break;
		size_t end = text.find_first_of(" \t", start);
		out.push_back(text.substr(start, end - start));
		at = end == std::string::npos ? text.size() : end;
	}
	return out;
}

std::string trimmed(const std::string &text)
{
	size_t start = text.find_first_not_of(" \t\r");
	if (start == std::string::npos)
		return "";
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(start, end - start + 1);
}

// A number in the C locale's spelling whatever the process's locale is
// (Qt sets the user's): "0.25", "-1", "1e-3"; no "nan" or "inf".
bool number(const std::string &word, double &value)
{
	const char *end = word.data() + word.size();
	auto [stop, ec] = std::from_chars(word.data(), end, value);
	return ec == std::errc() && stop == end && std::isfinite(value);
}

bool whole(const std::string &word, long &value)
{
	const char *end = word.data() + word.size();
	auto [stop, ec] = std::from_chars(word.data(), end, value);
	return ec == std::errc() && stop == end;
}

// The shortest text that reads back as the same double.
std::string text_of(double value)
{
	if (value == 0)
		value = 0; // no "-0"
	char text[32];
	auto [end, ec] = std::to_chars(text, text + sizeof text, value);
	return ec == std::errc() ? std::string(text, end) : "0";
}

// Reads n numbers; error says what the key wants.
bool numbers(const std::string &value, size_t n, double *out, const char *wants, std::string &error)
{
	std::vector<std::string> w = words(value);
	if (w.size() != n) {
		error = std::string("wants ") + wants + ", not '" + value + "'";
		return false;
	}
	for (size_t i = 0; i < n; i++)
		if (!number(w[i], out[i])) {
			error = std::string("wants ") + wants + ", not '" + value + "'";
			return false;
		}
	return true;
}

bool whole_in(const std::string &value, long low, long high, long &out, std::string &error)
{
	std::vector<std::string> w = words(value);
	if (w.size() != 1 || !whole(w[0], out) || out < low || out > high) {
		error = "wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
			value + "'";
		return false;
	}
	return true;
}

constexpr const char *rotation_names[] = {"normal", "left", "inverted", "right"};

// The threshold against a range the profile itself gives; the device's own
// range is checked where the device is known (threshold_problem).
bool threshold_fits(const Profile &p, int threshold, std::string &error)
{
	if (threshold < 0 || p.pressure_max < 0 || threshold < p.pressure_max)
		return true;
	error = "tip-threshold " + std::to_string(threshold) + " is not below the pressure range's maximum " +
		std::to_string(p.pressure_max) + " (pressure-range " + std::to_string(p.pressure_min) + " " +
		std::to_string(p.pressure_max) + "): the pen would never touch";
	return false;
}

// One key: its name in the file, how it is read and written, its default in words.
struct Key {
	const char *name;
	const char *default_text;
	bool (*set)(Profile &p, const std::string &value, std::string &error);
	std::string (*get)(const Profile &p);
	void (*reset)(Profile &p);
};

bool set_output(Profile &p, const std::string &value, std::string &error)
{
	std::vector<std::string> w = words(value);
	if (w.size() != 1) {
		error = "wants one output name (as xrandr lists it), not '" + value + "'";
		return false;
	}
	p.output = w[0];
	return true;
}

bool set_rotation(Profile &p, const std::string &value, std::string &error)
{
	std::string v = trimmed(value);
	for (size_t i = 0; i < 4; i++)
		if (v == rotation_names[i]) {
			p.rotation = Rotation(i);
			return true;
		}
	error = "wants normal, left, inverted or right, not '" + value + "'";
	return false;
}

bool set_calibration(Profile &p, const std::string &value, std::string &error)
{
	double v[6];
	if (!numbers(value, 6, v, "six numbers a b c d e f (x' = a x + b y + c, y' = d x + e y + f)", error))
		return false;
	for (double each : v)
		if (std::fabs(each) > max_calibration_coefficient) {
			error = "has a number beyond -" + text_of(max_calibration_coefficient) + ".." +
				text_of(max_calibration_coefficient) + ": '" + value + "'";
			return false;
		}
	if (std::fabs(v[0] * v[4] - v[1] * v[3]) < min_calibration_determinant) {
		error = "is degenerate (it folds the panel onto a line): '" + value + "'";
		return false;
	}
	p.calibration = {v[0], v[1], v[2], v[3], v[4], v[5]};
	return true;
}

bool set_curve(Profile &p, const std::string &value, std::string &error)
{
	double v[4];
	if (!numbers(value, 4, v, "four numbers x1 y1 x2 y2, each from 0 to 1", error))
		return false;
	for (double each : v)
		if (each < 0 || each > 1) {
			error = "wants four numbers x1 y1 x2 y2, each from 0 to 1, not '" + value + "'";
			return false;
		}
	p.curve = {v[0], v[1], v[2], v[3]};
	return true;
}

bool set_range(Profile &p, const std::string &value, std::string &error)
{
	std::vector<std::string> w = words(value);
	long low, high;
	if (w.size() != 2 || !whole(w[0], low) || !whole(w[1], high) || low < 0 || high > max_raw_pressure || low >= high) {
		error = "wants two whole numbers MIN MAX, 0 <= MIN < MAX <= " + std::to_string(max_raw_pressure) + ", not '" +
			value + "'";
		return false;
	}
	p.pressure_min = int(low);
	p.pressure_max = int(high);
	return true;
}

bool set_threshold(Profile &p, const std::string &value, std::string &error)
{
	long n;
	if (!whole_in(value, 0, max_raw_pressure, n, error))
		return false;
	p.tip_threshold = int(n);
	return true;
}

bool set_timeout(Profile &p, const std::string &value, std::string &error)
{
	long n;
	if (!whole_in(value, min_proximity_timeout_ms, max_proximity_timeout_ms, n, error))
		return false;
	p.proximity_timeout_ms = int(n);
	return true;
}

std::string get_output(const Profile &p) { return p.output; }
std::string get_rotation(const Profile &p) { return rotation_names[int(p.rotation)]; }
std::string get_calibration(const Profile &p)
{
	const Affine &m = p.calibration;
	std::string text;
	for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
		text += (text.empty() ? "" : " ") + text_of(v);
	return text;
}
std::string get_curve(const Profile &p)
{
	const Curve &c = p.curve;
	return text_of(c.x1) + " " + text_of(c.y1) + " " + text_of(c.x2) + " " + text_of(c.y2);
}
std::string get_range(const Profile &p)
{
	return p.pressure_max < 0 ? "" : std::to_string(p.pressure_min) + " " + std::to_string(p.pressure_max);
}
std::string get_threshold(const Profile &p) { return p.tip_threshold < 0 ? "" : std::to_string(p.tip_threshold); }
std::string get_timeout(const Profile &p)
{
	return p.proximity_timeout_ms < 0 ? "" : std::to_string(p.proximity_timeout_ms);
}

const Profile defaults;

// clang-format off
const Key table[] = {
	{"output", "the library's choice", set_output, get_output, [](Profile &p) { p.output = defaults.output; }},
	{"rotation", "normal", set_rotation, get_rotation, [](Profile &p) { p.rotation = defaults.rotation; }},
	{"calibration", "1 0 0 0 1 0", set_calibration, get_calibration, [](Profile &p) { p.calibration = defaults.calibration; }},
	{"pressure-curve", "0 0 1 1", set_curve, get_curve, [](Profile &p) { p.curve = defaults.curve; }},
	{"pressure-range", "0 and the pen's maximum", set_range, get_range,
	 [](Profile &p) { p.pressure_min = defaults.pressure_min; p.pressure_max = defaults.pressure_max; }},
	{"tip-threshold", "the pressure range's minimum", set_threshold, get_threshold, [](Profile &p) { p.tip_threshold = defaults.tip_threshold; }},
	{"proximity-timeout", "the bridge's (100 ms)", set_timeout, get_timeout, [](Profile &p) { p.proximity_timeout_ms = defaults.proximity_timeout_ms; }},
};
// clang-format on

const Key *find(const std::string &name)
{
	for (const Key &k : table)
		if (name == k.name)
			return &k;
	return nullptr;
}

// Output names keep letters, digits, '.', '_', '+' and '-'; anything else
// (a '/' above all) becomes '_', and a leading '.' too, so that no name
// makes a hidden file or leaves the folder.
std::string file_part(const std::string &output)
{
	if (output.empty())
		return unnamed_output;
	std::string part = output;
	for (char &c : part) {
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
			     c == '_' || c == '+' || c == '-';
		if (!plain)
			c = '_';
	}
	if (part[0] == '.')
		part[0] = '_';
	return part;
}

std::string parent_of(const std::string &path)
{
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// "PATH", or "PATH (a link to TARGET)" for a path that is a link.
std::string named(const std::string &path)
{
	std::string target = resolved_path(path);
	return target == path ? path : path + " (a link to " + target + ")";
}

const char *kind_of(mode_t mode)
{
	if (S_ISFIFO(mode))
		return "a FIFO";
	if (S_ISCHR(mode))
		return "a character device";
	if (S_ISBLK(mode))
		return "a block device";
	if (S_ISDIR(mode))
		return "a folder";
	if (S_ISSOCK(mode))
		return "a socket";
	return "not a plain file";
}

// Why a file that stat() describes is no profile; empty when it may be one.
std::string not_a_profile(const std::string &path, const struct stat &st)
{
	if (!S_ISREG(st.st_mode))
		return named(path) + ": it is " + kind_of(st.st_mode) + ", not a regular file";
	if (size_t(st.st_size) > max_file_size)
		return named(path) + ": it has " + std::to_string(st.st_size) + " bytes, more than the " +
		       std::to_string(max_file_size) + " (" + std::to_string(max_file_size / 1024) +
		       " KiB) a profile may hold";
	return "";
}

// "cannot read PATH: REASON", errno's words taken before naming the path
// (which reads links) can change errno.
std::string unreadable_because(const std::string &path, int error)
{
	std::string why = strerror(error);
	return "cannot read " + named(path) + ": " + why;
}

// The profile's text. false with error when something is there that
// cannot be read, false with error empty when nothing is there.
bool read_text(const std::string &path, std::string &text, std::string &error)
{
	struct stat st;
	// Looked at before it is opened: opening some devices does something.
	// A folder on the way that is none: nothing can be there.
	if (stat(path.c_str(), &st) != 0) {
		if (errno != ENOENT && errno != ENOTDIR)
			error = unreadable_because(path, errno);
		return false;
	}
	error = not_a_profile(path, st);
	if (!error.empty()) {
		error = "cannot read " + error;
		return false;
	}
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		if (errno != ENOENT)
			error = unreadable_because(path, errno);
		return false;
	}
	// Again on what was opened: the path may name another file by now.
	if (fstat(fd, &st) != 0)
		error = unreadable_because(path, errno);
	else if (!(error = not_a_profile(path, st)).empty())
		error = "cannot read " + error;
	text.clear();
	char chunk[4096];
	while (error.empty()) {
		ssize_t n = read(fd, chunk, sizeof chunk);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			error = unreadable_because(path, errno);
		if (n <= 0)
			break;
		text.append(chunk, size_t(n));
		if (text.size() > max_file_size) {
			st.st_size = off_t(text.size());
			error = "cannot read " + not_a_profile(path, st);
		}
	}
	close(fd);
	return error.empty();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line of a file as it is written, and where its key and value stand
// in it, so that a save can change the value and keep the rest.
struct Line {
	std::string raw;     // without its '\n'
	bool ends = false;   // a '\n' follows it
	std::string content; // before any '#', trimmed
	bool has_equals = false;
	std::string key;                    // before the '=', trimmed
	size_t value_at = 0, value_end = 0; // the value in raw, trimmed
	std::string value() const { return raw.substr(value_at, value_end - value_at); }
};

std::vector<Line> lines_of(const std::string &text)
{
	std::vector<Line> lines;
	for (size_t at = 0; at < text.size();) {
		Line l;
		size_t end = text.find('\n', at);
		l.ends = end != std::string::npos;
		l.raw = text.substr(at, l.ends ? end - at : std::string::npos);
		at = l.ends ? end + 1 : text.size();
		size_t comment = std::min(l.raw.find('#'), l.raw.size());
		l.content = trimmed(l.raw.substr(0, comment));
		size_t equals = l.raw.find('=');
		if (equals < comment) {
			l.has_equals = true;
			l.key = trimmed(l.raw.substr(0, equals));
			size_t start = equals + 1, stop = comment;
			while (start < stop && blank(l.raw[start]))
				start++;
			while (stop > start && blank(l.raw[stop - 1]))
				stop--;
			l.value_at = start;
			l.value_end = stop;
		}
		lines.push_back(l);
	}
	return lines;
}

// The value put in the line's place, what is around it kept.
void set_value(Line &l, const std::string &value)
{
	bool empty = l.value_at == l.value_end;
	l.raw = l.raw.substr(0, l.value_at) + (empty ? " " : "") + value + l.raw.substr(l.value_end);
}

// What a new file starts with.
const char header[] = "# The pen's profile: pendisplay-tool config changes it, and a running\n"
		      "# bridge applies it at once. Keys: see pendisplay-tool(1).\n";

// A file of junk is named by its first lines only.
constexpr size_t named_problems = 20;

bool write_all(int fd, const std::string &text)
{
	size_t done = 0;
	while (done < text.size()) {
		ssize_t n = ::write(fd, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}

} // namespace

bool make_folders(const std::string &path, std::string &error)
{
	struct stat st;
	if (stat(path.c_str(), &st) == 0) {
		if (S_ISDIR(st.st_mode))
			return true;
		error = path + " is not a folder";
		return false;
	}
	size_t slash = path.find_last_of('/');
	if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), error))
		return false;
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
		error = "cannot make the folder " + path + ": " + strerror(errno);
		return false;
	}
	return true;
}

std::string folder()
{
	// A relative XDG_CONFIG_HOME is to be ignored.
	const char *xdg = getenv("XDG_CONFIG_HOME");
	if (xdg && xdg[0] == '/')
		return std::string(xdg) + "/pendisplay";
	const char *home = getenv("HOME");
	if (!home || home[0] != '/') {
		passwd *pw = getpwuid(getuid());
		home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
	}
	return home ? std::string(home) + "/.config/pendisplay" : "";
}

std::string file_name_for(uint16_t vendor, uint16_t product, const std::string &output)
{
	char ids[16];
	snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
	return std::string(ids) + "@" + file_part(output) + ".conf";
}

std::string path_for(uint16_t vendor, uint16_t product, const std::string &output)
{
	return folder() + "/" + file_name_for(vendor, product, output);
}

std::string printable(const std::string &text)
{
	std::string out;
	for (size_t at = 0; at < text.size();) {
		unsigned char c = text[at];
		size_t length = utf8_sequence(text, at);
		// C0 and DEL, and C1 (U+0080 to U+009F), which terminals take too.
		bool control = c < 0x20 || c == 0x7f || (c == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
		if (length != 0 && !control) {
			out.append(text, at, length);
			at += length;
			continue;
		}
		for (size_t i = 0; i < std::max<size_t>(length, 1); i++) {
			char escaped[8];
			snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at + i]));
			out += escaped;
		}
		at += std::max<size_t>(length, 1);
	}
	return out;
}

std::string resolved_path(const std::string &path)
{
	std::string at = path;
	// As many links as the kernel follows; the last may dangle, as a
	// dotfile manager's target not made yet does, and is written then.
	int hops = 0;
	for (; hops < 40; hops++) {
		char target[PATH_MAX];
		ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
		if (n <= 0)
			break;
		std::string next(target, size_t(n));
		at = next[0] == '/' ? next : parent_of(at) + "/" + next;
	}
	// "pendisplay/../dotfiles/pen.conf" named as the folder is.
	char folder[PATH_MAX];
	if (hops > 0 && realpath(parent_of(at).c_str(), folder))
		at = std::string(folder) + (folder[1] ? "/" : "") + at.substr(at.find_last_of('/') + 1);
	return at;
}

Profile parse(const std::string &text, std::vector<Problem> &problems)
{
	Profile p;
	size_t found = 0;
	auto problem = [&](int line, const std::string &why, ProblemKind kind = ProblemKind::not_taken) {
		if (found++ < named_problems)
			problems.push_back({line, printable(why), kind});
	};
	std::map<std::string, int> seen; // key -> the line that set it
	int line = 0;
	for (const Line &l : lines_of(text)) {
		line++;
		if (l.content.empty())
			continue;
		if (!l.has_equals) {
			problem(line, "'" + l.content + "' is not 'key = value'");
			continue;
		}
		const std::string &name = l.key;
		std::string value = l.value();
		const Key *key = find(name);
		if (!key) {
			problem(line, "unknown key '" + name + "'");
			continue;
		}
		std::string error;
		if (!key->set(p, value, error)) {
			problem(line, name + " " + error + "; its default (" + key->default_text + ") applies");
			continue;
		}
		if (seen.count(name))
			problem(line,
				name + " is set again (line " + std::to_string(seen[name]) + " too); this line's value is taken",
				ProblemKind::again);
		seen[name] = line;
	}
	// A threshold read before a range that it does not fit under.
	std::string error;
	if (p.tip_threshold >= 0 && !threshold_fits(p, p.tip_threshold, error)) {
		problem(seen["tip-threshold"], error + "; its default (the pressure range's minimum) applies");
		p.tip_threshold = defaults.tip_threshold;
	}
	if (found > named_problems)
		problems.push_back({0, std::to_string(found - named_problems) + " more lines with problems (only the first " +
					       std::to_string(named_problems) + " are named)"});
	return p;
}

Profile load(const std::string &path, std::vector<Problem> &problems)
{
	std::string text, error;
	if (read_text(path, text, error))
		return parse(text, problems);
	if (!error.empty())
		problems.push_back({0, printable(error), ProblemKind::unreadable});
	return Profile();
}

std::string format(const Profile &p)
{
	return edit(header, p);
}

std::string edit(const std::string &text, const Profile &p, const std::vector<std::string> &cleared)
{
	std::vector<Problem> ignored;
	Profile now = parse(text, ignored);
	std::vector<Line> lines = lines_of(text);
	std::vector<bool> gone(lines.size());
	std::string added;
	for (const Key &k : table) {
		std::string value = k.get(p);
		bool back_to_default = is_default(p, k.name);
		// A reset takes a line of its key that was not taken out too.
		bool reset = back_to_default && std::find(cleared.begin(), cleared.end(), k.name) != cleared.end();
		if (value == k.get(now) && !reset)
			continue;
		// The later line of a key given twice is the one that holds;
		// back at the default, none may be left.
		Line *last = nullptr;
		for (size_t i = 0; i < lines.size(); i++)
			if (lines[i].key == k.name) {
				gone[i] = back_to_default;
				last = &lines[i];
			}
		if (back_to_default)
			continue;
		if (last)
			set_value(*last, value);
		else
			added += std::string(k.name) + " = " + value + "\n";
	}
	std::string out;
	for (size_t i = 0; i < lines.size(); i++)
		if (!gone[i])
			out += lines[i].raw + (lines[i].ends ? "\n" : "");
	if (!added.empty() && !out.empty() && out.back() != '\n')
		out += '\n';
	return out + added;
}

namespace {

// Writes text to a temporary file beside path, flushed to the disk, renames
// it over path and flushes the folder: a reader finds the old file or the
// new one, never half of one, even after a crash.
bool write_atomically(const std::string &path, const std::string &text, std::string &error)
{
	std::string dir = parent_of(path);
	std::string name = path.substr(path.find_last_of('/') + 1);
	if (name.empty()) {
		error = "no file name in '" + path + "'";
		return false;
	}
	if (!make_folders(dir, error))
		return false;
	// Hidden and without .conf: nothing takes it for a profile meanwhile.
	std::string temporary = dir + "/." + name + ".XXXXXX";
	int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0) {
		error = "cannot write in " + dir + ": " + strerror(errno);
		return false;
	}
	bool ok = write_all(fd, text) && fsync(fd) == 0;
	int saved = errno;
	if (close(fd) != 0 && ok) {
		ok = false;
		saved = errno;
	}
	if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
		ok = false;
		saved = errno;
	}
	if (!ok) {
		unlink(temporary.c_str());
		error = "cannot write " + path + ": " + strerror(saved);
		return false;
	}
	// The rename itself reaches the disk with the folder.
	int folder_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder_fd >= 0) {
		fsync(folder_fd);
		close(folder_fd);
	}
	return true;
}

// Renames a file to NAME.broken, or NAME.broken.2 and on where that is
// taken: a copy kept earlier is never written over.
bool set_aside(const std::string &path, std::string &copy, std::string &error)
{
	for (int n = 1; n <= 99; n++) {
		copy = path + ".broken" + (n == 1 ? "" : "." + std::to_string(n));
		if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0)
			return true;
		if (errno != EEXIST)
			break;
	}
	error = "cannot keep " + path + " as " + copy + ": " + strerror(errno);
	copy.clear();
	return false;
}

} // namespace

bool save(const std::string &path, const Profile &p, std::string &error, const std::vector<std::string> &cleared)
{
	std::string text;
	if (!read_text(path, text, error)) {
		if (!error.empty()) {
			error += "; it is left as it is";
			return false;
		}
		text = header;
	}
	// A linked profile stays linked: the rename goes over the target.
	return write_atomically(resolved_path(path), edit(text, p, cleared), error);
}

bool broken(const std::vector<Problem> &problems)
{
	for (const Problem &p : problems)
		if (p.kind != ProblemKind::again)
			return true;
	return false;
}

bool unreadable(const std::vector<Problem> &problems)
{
	for (const Problem &p : problems)
		if (p.kind == ProblemKind::unreadable)
			return true;
	return false;
}

bool replace(const std::string &path, const Profile &p, std::string &copy, std::string &error)
{
	copy.clear();
	std::string target = resolved_path(path);
	struct stat st;
	if (lstat(target.c_str(), &st) == 0) {
		// A FIFO or a device is not the user's file to move.
		if (!S_ISREG(st.st_mode)) {
			error = printable("cannot replace " + named(path) + ": it is " + kind_of(st.st_mode) +
					  ", not a regular file; remove it first");
			return false;
		}
		if (!set_aside(target, copy, error))
			return false;
	}
	if (write_atomically(target, format(p), error))
		return true;
	if (!copy.empty())
		rename(copy.c_str(), target.c_str());
	copy.clear();
	return false;
}

const std::vector<std::string> &keys()
{
	static const std::vector<std::string> names = [] {
		std::vector<std::string> n;
		for (const Key &k : table)
			n.push_back(k.name);
		return n;
	}();
	return names;
}

bool get(const Profile &p, const std::string &key, std::string &value)
{
	const Key *k = find(key);
	if (!k)
		return false;
	value = k->get(p);
	return true;
}

bool set(Profile &p, const std::string &key, const std::string &value, std::string &error)
{
	const Key *k = find(key);
	if (!k) {
		error = "unknown key '" + key + "'";
		return false;
	}
	Profile changed = p;
	if (!k->set(changed, value, error)) {
		error = key + " " + error;
		return false;
	}
	if (!threshold_fits(changed, changed.tip_threshold, error))
		return false;
	p = changed;
	return true;
}

bool set_for_pen(Profile &p, const std::string &key, const std::string &value, int device_max, std::string &error)
{
	Profile changed = p;
	if (!set(changed, key, value, error))
		return false;
	error = range_problem(changed, device_max);
	if (error.empty())
		error = threshold_problem(changed, changed.tip_threshold, device_max);
	if (!error.empty())
		return false;
	p = changed;
	return true;
}

bool reset(Profile &p, const std::string &key)
{
	const Key *k = find(key);
	if (!k)
		return false;
	k->reset(p);
	return true;
}

std::string default_text(const std::string &key)
{
	const Key *k = find(key);
	return k ? k->default_text : "";
}

bool is_default(const Profile &p, const std::string &key)
{
	const Key *k = find(key);
	if (!k)
		return true;
	Profile plain = p;
	k->reset(plain);
	return plain == p;
}

std::string threshold_problem(const Profile &p, int threshold, int device_max)
{
	int top = p.pressure_max >= 0 ? p.pressure_max : device_max;
	if (threshold < 0 || top < 0 || threshold < top)
		return "";
	std::string range = std::to_string(p.pressure_min) + ".." + std::to_string(top);
	return "tip threshold " + std::to_string(threshold) + " is not below the pen's pressure range " + range +
	       (p.pressure_max >= 0 ? " (pressure-range in the profile)" : " (the pen's own)") +
	       ": the pen would never touch";
}

std::string range_problem(const Profile &p, int device_max)
{
	if (p.pressure_max < 0 || device_max <= 0 || p.pressure_min < device_max)
		return "";
	return "pressure-range " + get_range(p) + " starts at or above the pen's maximum of " +
	       std::to_string(device_max) + ": the pen would never touch";
}

} // namespace profile
