// Settings for a preloaded virtual digitizer: a device at a chosen node replaying a recording.
//
//   LD_PRELOAD=libpendisplay-virtual.so PENDISPLAY_VIRTUAL_REPLAY=word.rec my-host
//
//   PENDISPLAY_VIRTUAL_NODE      node number, default 3 (/dev/hidraw3)
//   PENDISPLAY_VIRTUAL_ID        vendor:product in hex, default 2f52:6621
//   PENDISPLAY_VIRTUAL_REPLAY    recording to play from the node's first open on
//   PENDISPLAY_VIRTUAL_DELAY_MS  pause between that open and the first report, default 500
//   PENDISPLAY_VIRTUAL_LOOP      1: play the recording again and again
// Without PENDISPLAY_VIRTUAL_NODE or PENDISPLAY_VIRTUAL_REPLAY nothing is declared.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "recording.h"

namespace vdig {
namespace {

const char *setting(const char *name, const char *fallback)
{
	const char *v = getenv(name);
	return v && *v ? v : fallback;
}

void replay(Hidraw &device, const std::vector<RecordedReport> &reports)
{
	auto start = std::chrono::steady_clock::now();
	for (const RecordedReport &r : reports) {
		std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(r.offset_ms));
		device.inject(r.report);
	}
}

// Lives for the life of the process, reachable from here.
struct Player {
	Hidraw device;
	std::vector<RecordedReport> reports;
	int delay_ms;
	bool loop;
};
Player *player;

void *play(void *)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(player->delay_ms));
	do
		replay(player->device, player->reports);
	while (player->loop && player->device.plugged());
	return nullptr;
}

__attribute__((constructor(200))) void declare_from_environment()
{
	const char *replay_path = getenv("PENDISPLAY_VIRTUAL_REPLAY");
	if (!getenv("PENDISPLAY_VIRTUAL_NODE") && !replay_path)
		return;
	int node = atoi(setting("PENDISPLAY_VIRTUAL_NODE", "3"));
	unsigned vendor = 0x2F52, product = 0x6621;
	if (sscanf(setting("PENDISPLAY_VIRTUAL_ID", "2f52:6621"), "%x:%x", &vendor, &product) != 2)
		fprintf(stderr, "pendisplay-virtual: PENDISPLAY_VIRTUAL_ID is vendor:product in hex\n");

	static Bed bed; // lives until the process ends
	Hidraw device = bed.hidraw(node, uint16_t(vendor), uint16_t(product));
	if (!replay_path)
		return;

	std::ifstream in(replay_path);
	std::stringstream text;
	text << in.rdbuf();
	std::vector<RecordedReport> reports;
	std::string error;
	if (!in || !parse_recording(text.str(), reports, error)) {
		fprintf(stderr, "pendisplay-virtual: %s: %s\n", replay_path, in ? error.c_str() : "cannot read");
		return;
	}
	int delay = atoi(setting("PENDISPLAY_VIRTUAL_DELAY_MS", "500"));
	bool loop = std::string(setting("PENDISPLAY_VIRTUAL_LOOP", "0")) == "1";
	// The player starts with the first open, so the programs a host runs
	// (the shell pipelines of the attach among them) never start one.
	player = new Player{device, std::move(reports), delay, loop};
	player->device.on_first_open([] {
		pthread_t thread;
		if (pthread_create(&thread, nullptr, play, nullptr) == 0)
			pthread_detach(thread);
	});
}

} // namespace
} // namespace vdig
