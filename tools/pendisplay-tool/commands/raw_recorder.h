// Raw reports from the pen's node, written to a recording file the moment each arrives.
#ifndef PENDISPLAY_TOOL_RAW_RECORDER_H
#define PENDISPLAY_TOOL_RAW_RECORDER_H

#include <atomic>
#include <string>
#include <thread>

#include "recording.h"

// What the node says about itself: ids, name and report descriptor.
recording::RecordedDevice describe_node(const std::string &node);

class RawRecorder {
public:
	// file: the recording, already open for writing; format: pendisplay
	// or hid-recorder. The header goes out with the first start().
	RawRecorder(int file, std::string format);
	~RawRecorder();
	// Opens node (an open of its own: hidraw gives every open file its own
	// copy of each report) and records from it on a thread of its own.
	bool start(const std::string &node, double (*clock_ms)());
	// Stops the thread and closes the node; the file stays open.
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
	bool put(const std::string &text);

	int file_;
	std::string format_;
	bool header_written_ = false;
	int node_fd_ = -1;
	double (*clock_ms_)() = nullptr;
	std::atomic<bool> stop_{false};
	std::atomic<long> reports_{0};
	std::atomic<long> limit_{0};
	std::atomic<int> error_{0};
	std::thread thread_;
};

#endif
