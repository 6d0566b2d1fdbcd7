// Raw reports from the pen's node, written to a recording file the moment each arrives.
#ifndef PENDISPLAY_TOOL_WATCHING_RAW_RECORDER_H
#define PENDISPLAY_TOOL_WATCHING_RAW_RECORDER_H

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

#include "recording.h"

// What the node says about itself: ids, name, physical path and report descriptor.
recording::RecordedDevice describe_node(const std::string &node);

class RawRecorder {
public:
	// file: the recording, already open for writing; format: pendisplay
	// or hid-recorder. The header goes out with the first start(); one
	// recording spans every start and stop, so hid-recorder's times count
	// from its very first report.
	RawRecorder(int file, const std::string &format);
	~RawRecorder();
	// Opens node (an open of its own: hidraw gives every open file its own
	// copy of each report) and records from it on a thread of its own.
	bool start(const std::string &node, double (*clock_ms)());
	// Reads what is still queued on the node (an unplugged node keeps its
	// reports readable), then stops the thread and closes the node; the
	// file stays open.
	void stop();
	long reports() const { return reports_; }
	// Records no more than n reports (0: no limit), as watch --count N shows n points.
	void limit(long n) { limit_ = n; }
	// The first write error (errno), or 0.
	int error() const { return error_; }
	// Closes the file; false (error() says why) when that failed.
	bool close_file();

private:
	void run();
	bool record(const uint8_t *report, size_t size);
	bool put(const std::string &text);

	int file_;
	recording::RecordingWriter writer_;
	bool header_written_ = false;
	off_t whole_ = 0; // the length of the recording's whole lines
	int node_fd_ = -1;
	double (*clock_ms_)() = nullptr;
	std::atomic<bool> stop_{false};
	std::atomic<long> reports_{0};
	std::atomic<long> limit_{0};
	std::atomic<int> error_{0};
	std::thread thread_;
};

#endif
