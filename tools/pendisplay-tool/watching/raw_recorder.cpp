// Records the pen's raw reports as they come: one write a report, so a killed tool leaves them whole.
#include "watching/raw_recorder.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

recording::RecordedDevice describe_node(const std::string &node)
{
	recording::RecordedDevice d;
	d.node = node;
	int f = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (f < 0)
		return d;
	hidraw_devinfo info = {};
	if (ioctl(f, HIDIOCGRAWINFO, &info) == 0) {
		d.bus = info.bustype;
		d.vendor = uint16_t(info.vendor);
		d.product = uint16_t(info.product);
	}
	char name[256] = {};
	if (ioctl(f, HIDIOCGRAWNAME(sizeof name - 1), name) >= 0)
		d.name = name;
	char phys[256] = {};
	if (ioctl(f, HIDIOCGRAWPHYS(sizeof phys - 1), phys) >= 0)
		d.phys = phys;
	int size = 0;
	hidraw_report_descriptor descriptor = {};
	if (ioctl(f, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
		descriptor.size = uint32_t(size);
		if (ioctl(f, HIDIOCGRDESC, &descriptor) == 0)
			d.descriptor.assign(descriptor.value, descriptor.value + descriptor.size);
	}
	close(f);
	return d;
}

RawRecorder::RawRecorder(int file, const std::string &format) : file_(file), writer_(format == "hid-recorder") {}

RawRecorder::~RawRecorder()
{
	stop();
	if (file_ >= 0)
		close(file_);
}

// Writes one whole line (or the header). A write cut short by a full disk
// or a file size limit is taken back, so the recording ends in a whole line.
bool RawRecorder::put(const std::string &text)
{
	size_t done = 0;
	while (done < text.size()) {
		ssize_t n = write(file_, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			int expected = 0;
			error_.compare_exchange_strong(expected, n < 0 ? errno : EIO);
			if (done > 0 && ftruncate(file_, whole_) == 0)
				lseek(file_, whole_, SEEK_SET);
			return false;
		}
		done += size_t(n);
	}
	whole_ += off_t(done);
	return true;
}

bool RawRecorder::record(const uint8_t *report, size_t size)
{
	recording::RecordedReport r{clock_ms_(), recording::Bytes(report, report + size)};
	if (!put(writer_.line(r)))
		return false;
	reports_++;
	return true;
}

bool RawRecorder::start(const std::string &node, double (*clock_ms)())
{
	stop();
	clock_ms_ = clock_ms;
	if (!header_written_) {
		recording::RecordedDevice d = describe_node(node);
		header_written_ = true;
		if (!put(writer_.header(d)))
			return false;
	}
	node_fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (node_fd_ < 0)
		return false;
	stop_ = false;
	thread_ = std::thread([this] { run(); });
	return true;
}

void RawRecorder::stop()
{
	stop_ = true;
	if (thread_.joinable())
		thread_.join();
	if (node_fd_ >= 0)
		close(node_fd_);
	node_fd_ = -1;
}

bool RawRecorder::close_file()
{
	stop();
	int f = file_;
	file_ = -1;
	if (f >= 0 && close(f) != 0) {
		int expected = 0;
		error_.compare_exchange_strong(expected, errno);
		return false;
	}
	return error_ == 0;
}

void RawRecorder::run()
{
	pollfd p = {node_fd_, POLLIN, 0};
	uint8_t report[64];
	while (error_ == 0 && (limit_ == 0 || reports_ < limit_)) {
		// Once asked to stop, what is queued is read without waiting.
		bool stopping = stop_;
		if (poll(&p, 1, stopping ? 0 : 20) <= 0) {
			if (stopping)
				break;
			continue;
		}
		ssize_t n = read(node_fd_, report, sizeof report);
		if (n > 0) {
			record(report, size_t(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (stopping)
			break;
		// An unplugged node hangs up but keeps its queued reports
		// readable; read says EIO once they are all read. Then the node is
		// gone and the watch reopens it when the pen returns.
		if ((n < 0 && errno == EAGAIN) || (n == 0 && !(p.revents & (POLLHUP | POLLERR))))
			continue;
		break;
	}
}
