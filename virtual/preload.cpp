// Settings for a preloaded virtual digitizer: a device at a chosen node replaying a recording.
//
//   LD_PRELOAD=libpendisplay-virtual.so PENDISPLAY_VIRTUAL_REPLAY=word.rec my-host
//
//   PENDISPLAY_VIRTUAL_NODE      node number, default 3 (/dev/hidraw3)
//   PENDISPLAY_VIRTUAL_ID        vendor:product in hex; default the recording's
//                                own (hid-recorder's I: line), else 2f52:6621
// The device's descriptor and name are the recording's own (hid-recorder's
// R: and N: lines), else the test pen's (common/test_pen.h).
//   PENDISPLAY_VIRTUAL_REPLAY    recording to play from the node's first open on,
//                                in the project's format or hid-recorder's
//   PENDISPLAY_VIRTUAL_DELAY_MS  pause between that open and the first report, default 500
//   PENDISPLAY_VIRTUAL_LOOP      1: play the recording again and again
//   PENDISPLAY_VIRTUAL_FEATURES  feature report replies, hex bytes with the report
//                                id first, several separated by commas: "09 01 02,0a 00"
//   PENDISPLAY_VIRTUAL_PLUG_MS   declare the node only this long after the start
//   PENDISPLAY_VIRTUAL_PLUG_ON   declare the node only once this file exists (seen
//                                when the program next tries the node): a test
//                                plugs the pen in when the program is ready
//   PENDISPLAY_VIRTUAL_UNPLUG_MS unplug the device this long after its first open
//   PENDISPLAY_VIRTUAL_REPLUG_MS and plug a new one in this long after the unplug;
//                                it replays the recording from its own first open
// Without PENDISPLAY_VIRTUAL_NODE or PENDISPLAY_VIRTUAL_REPLAY nothing is declared.
//
// Every program the host runs inherits the preload, the shell pipelines of
// the attach among them, and none of those opens the node. So at load only
// the settings and the recording's header are read; the recording itself
// is parsed, and any complaint printed, once, by the process that opens
// the node. A recording refused there takes the node away: that first
// open, and every later one, finds no device.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "device_state.h"
#include "recording.h"
#include "virtual_digitizer.h"

namespace virtual_hid {
namespace {

const char *setting(const char *name, const char *fallback)
{
	const char *v = getenv(name);
	return v && *v ? v : fallback;
}

int ms_setting(const char *name) { return atoi(setting(name, "-1")); }

// What to declare, read once from the environment; lives for the process.
struct Setup {
	int node;
	uint16_t vendor, product;
	const char *replay_path; // null: nothing to replay
	Bytes descriptor;        // empty: the test pen's
	std::string name;        // empty: the test pen's, named for the ids
	int delay_ms;
	bool loop;
	std::vector<Bytes> features;
	int unplug_ms, replug_ms;
	// Complaints about the settings, said once by the process that opens
	// the node rather than by every process that loads the preload.
	std::string complaints;
};
Setup *setup;
Bed *bed;
// Every device declared, reachable for the life of the process like the bed.
std::deque<Hidraw> *devices;
std::mutex devices_lock;

// The recording, parsed at the node's first open in this process.
std::once_flag loaded_once;
std::vector<recording::RecordedReport> *reports;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void start_thread(void *(*run)(void *), void *arg)
{
	pthread_t thread;
	if (pthread_create(&thread, nullptr, run, arg) == 0)
		pthread_detach(thread);
}

// Reads and parses the recording; on failure says why in error.
bool read_recording(const char *path, std::vector<recording::RecordedReport> &out, std::string &error,
		    std::string &note)
{
	struct stat st;
	if (stat(path, &st) != 0) {
		error = strerror(errno);
		return false;
	}
	if (S_ISDIR(st.st_mode)) {
		error = "is a directory, not a recording";
		return false;
	}
	std::ifstream in(path);
	if (!in) {
		error = strerror(errno);
		return false;
	}
	int torn = 0;
	if (!recording::parse_recording(in, out, error, nullptr, &torn))
		return false;
	if (in.bad()) {
		error = "cannot be read";
		return false;
	}
	if (out.empty()) {
		error = "holds no reports";
		return false;
	}
	if (torn)
		note = "line " + std::to_string(torn) + " is cut short (no newline at its end); the " +
		       std::to_string(out.size()) + " reports before it are replayed";
	return true;
}

// Parses the recording once; false when it is refused. The first caller
// says what is wrong with the settings and the recording.
bool recording_ready()
{
	std::call_once(loaded_once, [] {
		if (!setup->complaints.empty())
			fputs(setup->complaints.c_str(), stderr);
		if (!setup->replay_path)
			return;
		auto *parsed = new std::vector<recording::RecordedReport>;
		std::string error, note;
		if (!read_recording(setup->replay_path, *parsed, error, note)) {
			fprintf(stderr, "pendisplay-virtual: %s: %s; no device at /dev/hidraw%d\n", setup->replay_path,
				error.c_str(), setup->node);
			delete parsed;
			return;
		}
		if (!note.empty())
			fprintf(stderr, "pendisplay-virtual: %s: %s\n", setup->replay_path, note.c_str());
		reports = parsed;
	});
	return !setup->replay_path || reports;
}

void replay(Hidraw &device, const std::vector<recording::RecordedReport> &reports)
{
	auto start = std::chrono::steady_clock::now();
	for (const recording::RecordedReport &r : reports) {
		std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(r.offset_ms));
		if (!device.plugged())
			return;
		device.inject(r.report);
	}
}

void *play(void *arg)
{
	Hidraw *device = static_cast<Hidraw *>(arg);
	sleep_ms(setup->delay_ms);
	do
		replay(*device, *reports);
	while (setup->loop && device->plugged());
	return nullptr;
}

void declare(bool at_start);

void *unplug_later(void *arg)
{
	sleep_ms(setup->unplug_ms);
	static_cast<Hidraw *>(arg)->unplug();
	if (setup->replug_ms < 0)
		return nullptr;
	sleep_ms(setup->replug_ms);
	declare(false);
	return nullptr;
}

// Declares the node. The first declaration, made while the program
// starts, plays from the node's first open, so the programs a host runs
// (the shell pipelines of the attach among them) never start a player nor
// parse the recording. A later one, made on a thread of the running
// program, plays at once: its first open may already be under way on
// another thread; it reads the recording before it declares, so a refused
// one never shows a node.
void declare(bool at_start)
{
	if (!at_start && !recording_ready())
		return;
	Hidraw *device;
	{
		std::lock_guard<std::mutex> hold(devices_lock);
		device = &devices->emplace_back(bed->hidraw(setup->node, setup->vendor, setup->product));
	}
	if (!setup->descriptor.empty())
		device->describe(setup->descriptor,
				 setup->name.empty() ? test_pen::name(setup->vendor, setup->product) : setup->name);
	for (const Bytes &reply : setup->features)
		device->set_feature(reply[0], reply);
	if (!at_start) {
		if (setup->replay_path)
			start_thread(play, device);
		return;
	}
	device->on_first_open([device] {
		// Gone before the open returns, so that open finds no device.
		if (!recording_ready())
			return device->unplug();
		if (setup->replay_path)
			start_thread(play, device);
		if (setup->unplug_ms >= 0)
			start_thread(unplug_later, device);
	});
}

void *declare_later(void *)
{
	sleep_ms(ms_setting("PENDISPLAY_VIRTUAL_PLUG_MS"));
	declare(false);
	return nullptr;
}

// The node comes once the file named exists, looked at when the program
// tries the node: no thread, so a program the host runs (a shell, xrandr)
// starts none of its own, and no clock.
const char *plug_file;
std::once_flag plugged_once;

void plug_when_asked(const char *path)
{
	char node[32];
	snprintf(node, sizeof node, "/dev/hidraw%d", setup->node);
	struct stat st;
	if (strcmp(path, node) != 0 || stat(plug_file, &st) != 0)
		return;
	std::call_once(plugged_once, [] { declare(false); });
}

bool read_features(std::vector<Bytes> &out)
{
	std::stringstream list(setting("PENDISPLAY_VIRTUAL_FEATURES", ""));
	for (std::string one; std::getline(list, one, ',');) {
		std::vector<recording::RecordedReport> parsed;
		std::string error;
		if (!recording::parse_recording("0 " + one, parsed, error) || parsed.empty())
			return false;
		out.push_back(parsed[0].report);
	}
	return true;
}

// The ids, descriptor and name the recording's header names (hid-recorder's I: line, the
// project's "# device" line), read without parsing the reports.
void ids_from_header(const char *path)
{
	std::ifstream in(path);
	recording::RecordedDevice recorded = recording::recorded_device(in);
	setup->descriptor = recorded.descriptor;
	setup->name = recorded.name;
	if (!recorded.vendor && !recorded.product)
		return;
	setup->vendor = uint16_t(recorded.vendor);
	setup->product = uint16_t(recorded.product);
}

__attribute__((constructor(200))) void declare_from_environment()
{
	const char *replay_path = getenv("PENDISPLAY_VIRTUAL_REPLAY");
	if (!getenv("PENDISPLAY_VIRTUAL_NODE") && !replay_path)
		return;
	setup = new Setup{atoi(setting("PENDISPLAY_VIRTUAL_NODE", "3")), test_pen::vendor, test_pen::product, replay_path, {}, {}, atoi(setting("PENDISPLAY_VIRTUAL_DELAY_MS", "500")), std::string(setting("PENDISPLAY_VIRTUAL_LOOP", "0")) == "1", {}, ms_setting("PENDISPLAY_VIRTUAL_UNPLUG_MS"), ms_setting("PENDISPLAY_VIRTUAL_REPLUG_MS"), {}};
	if (!read_features(setup->features))
		setup->complaints += "pendisplay-virtual: PENDISPLAY_VIRTUAL_FEATURES is hex bytes, report id first\n";
	if (replay_path)
		ids_from_header(replay_path);
	unsigned vendor = setup->vendor, product = setup->product;
	if (getenv("PENDISPLAY_VIRTUAL_ID") &&
	    sscanf(setting("PENDISPLAY_VIRTUAL_ID", ""), "%x:%x", &vendor, &product) != 2)
		setup->complaints += "pendisplay-virtual: PENDISPLAY_VIRTUAL_ID is vendor:product in hex\n";
	setup->vendor = uint16_t(vendor);
	setup->product = uint16_t(product);

	// Never destroyed: a thread of its own may still declare a device
	// while the process exits.
	bed = new Bed;
	devices = new std::deque<Hidraw>;
	if ((plug_file = getenv("PENDISPLAY_VIRTUAL_PLUG_ON")))
		unowned_open_hook.store(plug_when_asked, std::memory_order_release);
	else if (ms_setting("PENDISPLAY_VIRTUAL_PLUG_MS") >= 0)
		start_thread(declare_later, nullptr);
	else
		declare(true);
}

} // namespace
} // namespace virtual_hid
