// Virtual hidraw and hiddev devices: the bed of declared nodes and the emulated calls on them.
#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/types.h>
#include <linux/hiddev.h>
#include <linux/hidraw.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "device_state.h"

namespace vdig {
namespace {

// Emulates device nodes in-process: a socket pair stands in for each open node, and reads, writes
// and ioctls are answered from a DeviceState shared by the handle, the bed and open connections.
// Injected reports travel from the peer end through the socket to virtual_read, while writes and
// ioctls skip the socket and touch the state directly. A Bed must exist before a node is declared,
// and declaring must precede opening. bed_lock guards the path map and each device's lock guards
// its lists; no path here takes one while holding the other.
constexpr int peer_base = 512;

std::mutex bed_lock;
struct Declared {
	std::map<std::string, std::shared_ptr<DeviceState>> by_path;
	std::vector<std::shared_ptr<DeviceState>> all; // replaced ones included
};
// Replaced and cleared under bed_lock; virtual_open treats null as no such node, while declare
// aborts on it.
Declared *declared; // null without a bed

int fail(int err)
{
	errno = err;
	return -1;
}

// Opens a new connection: the program's end keeps the lowest free number,
// the emulator's end moves out of the way.
Connection *connect(const std::shared_ptr<DeviceState> &device, int flags)
{
	int sv[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) < 0)
		return nullptr;
	// The pair was created close-on-exec, so the program's end loses that flag unless the open
	// asked for it.
	if (!(flags & O_CLOEXEC))
		fcntl(sv[0], F_SETFD, 0);
	if (flags & O_NONBLOCK)
		fcntl(sv[0], F_SETFL, O_NONBLOCK);
	// With sv = {5, 6}, the peer is copied to the first free number from 512 up and 6 is released,
	// so the program's next open gets 6 as it would with a real device. If no number that high is
	// available, the peer stays where it is.
	int peer = fcntl(sv[1], F_DUPFD_CLOEXEC, peer_base);
	if (peer >= 0)
		real_close(sv[1]);
	else
		peer = sv[1];
	fcntl(peer, F_SETFL, O_NONBLOCK);

	auto *c = new Connection{device, sv[0], peer};
	// A number the table refuses could not be routed back to this connection, so both ends are
	// closed and the open fails as if descriptors had run out.
	if (!table_insert(sv[0], c)) {
		real_close(sv[0]);
		real_close(peer);
		delete c;
		errno = EMFILE;
		return nullptr;
	}
	return c;
}

void send_report(Connection *c, const Bytes &report)
{
	DeviceState &d = *c->device;
	// unread rises with each sent report and falls with each successful read, so a bounded device
	// drops the newest report once the reader lags by bounded_queue_unread.
	if (d.bounded && c->unread.load() >= bounded_queue_unread) {
		d.dropped++;
		return;
	}
	if (send(c->peer, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
		d.dropped++;
		return;
	}
	c->unread++;
}

// Returns the errno to inject, or 0 to let the request run. With successes_left at 2, two calls
// pass and the third and later ones fail, until fail_request replaces the entry. The key is the
// whole request number, length bits included, so a failure set for HIDIOCSFEATURE(8) leaves
// HIDIOCSFEATURE(9) alone. The lock is released on return because the ioctl handlers take it
// again.
int failure_for(DeviceState &d, unsigned long request)
{
	std::lock_guard<std::mutex> hold(d.lock);
	auto it = d.failures.find(request);
	if (it == d.failures.end())
		return 0;
	if (it->second.successes_left > 0) {
		it->second.successes_left--;
		return 0;
	}
	return it->second.err;
}

int hidraw_ioctl(DeviceState &d, unsigned long request, void *arg)
{
	unsigned nr = _IOC_NR(request);
	size_t len = _IOC_SIZE(request);
	// The switch below compares just the number bits, so a foreign request type has to be turned
	// away first.
	if (_IOC_TYPE(request) != 'H')
		return fail(ENOTTY);
	auto *bytes = static_cast<uint8_t *>(arg);

	switch (nr) {
	case _IOC_NR(HIDIOCGRDESCSIZE):
		*static_cast<int *>(arg) = 0;
		return 0;
	case _IOC_NR(HIDIOCGRDESC):
		static_cast<hidraw_report_descriptor *>(arg)->size = 0;
		return 0;
	case _IOC_NR(HIDIOCGRAWINFO): {
		auto *info = static_cast<hidraw_devinfo *>(arg);
		info->bustype = 3; // USB
		info->vendor = int16_t(d.vendor);
		info->product = int16_t(d.product);
		return 0;
	}
	// The length sits in the size bits, which _IOC_NR discards, so this case matches any buffer
	// length. The first byte is the report id; an id without a set_feature entry gets EPIPE and is
	// not recorded.
	case _IOC_NR(HIDIOCSFEATURE(0)): {
		std::lock_guard<std::mutex> hold(d.lock);
		if (len < 1 || !d.features.count(bytes[0]))
			return fail(EPIPE);
		d.feature_sets.emplace_back(bytes, bytes + len);
		return int(len);
	}
	case _IOC_NR(HIDIOCGFEATURE(0)): {
		std::lock_guard<std::mutex> hold(d.lock);
		auto it = len < 1 ? d.features.end() : d.features.find(bytes[0]);
		if (it == d.features.end())
			return fail(EPIPE);
		// An 8-byte reply to a 64-byte request fills 8 bytes, returns 8 and leaves the rest of the
		// buffer untouched.
		size_t n = std::min(len, it->second.size());
		std::copy_n(it->second.begin(), n, bytes);
		return int(n);
	}
	}
	return fail(EINVAL);
}

int hiddev_ioctl(DeviceState &d, unsigned long request, void *arg)
{
	std::lock_guard<std::mutex> hold(d.lock);
	switch (request) {
	case HIDIOCGREPORTINFO: {
		auto *r = static_cast<hiddev_report_info *>(arg);
		// The fields describe input report 1, so a query for another type or id is refused.
		if (r->report_type != HID_REPORT_TYPE_INPUT || r->report_id != 1)
			return fail(EINVAL);
		r->num_fields = uint32_t(d.fields.size());
		return 0;
	}
	case HIDIOCGFIELDINFO: {
		auto *f = static_cast<hiddev_field_info *>(arg);
		if (f->field_index >= d.fields.size())
			return fail(EINVAL);
		const HiddevField &field = d.fields[f->field_index];
		f->maxusage = field.maxusage;
		f->report_id = field.report_id;
		return 0;
	}
	// The field index alone picks the answer; usage_index is ignored because a HiddevField holds a
	// single value and usage code.
	case HIDIOCGUSAGE:
	case HIDIOCGUCODE: {
		auto *u = static_cast<hiddev_usage_ref *>(arg);
		if (u->field_index >= d.fields.size())
			return fail(EINVAL);
		const HiddevField &field = d.fields[u->field_index];
		if (request == HIDIOCGUSAGE)
			u->value = field.value;
		else
			u->usage_code = field.usage_code;
		return 0;
	}
	case HIDIOCSUSAGES: {
		auto *m = static_cast<hiddev_usage_ref_multi *>(arg);
		// num_values comes from the caller, while the values array holds HID_MAX_MULTI_USAGES
		// entries, so the count is cut before copying.
		uint32_t n = std::min<uint32_t>(m->num_values, HID_MAX_MULTI_USAGES);
		d.usages_sets.push_back({m->uref.report_type, m->uref.report_id, m->uref.field_index,
					 m->uref.usage_index, m->uref.usage_code,
					 std::vector<int32_t>(m->values, m->values + n)});
		return 0;
	}
	case HIDIOCGUSAGES: {
		auto *m = static_cast<hiddev_usage_ref_multi *>(arg);
		uint32_t n = std::min<uint32_t>(m->num_values, HID_MAX_MULTI_USAGES);
		// With 3 readback values and 5 requested, values[3] and values[4] keep what the caller had
		// there.
		for (uint32_t i = 0; i < n && i < d.readback.size(); i++)
			m->values[i] = d.readback[i];
		return 0;
	}
	case HIDIOCINITREPORT:
		// The argument is kept as a plain number and never dereferenced, so a null or arbitrary
		// pointer can be recorded too.
		d.init_report_args.push_back(reinterpret_cast<long>(arg));
		return 0;
	}
	return fail(EINVAL);
}

// Registers a fresh state under the path. A path can be declared again once its former device is
// unplugged; the old state then leaves by_path but stays in all, so its open connections are still
// counted and torn down with the bed.
std::shared_ptr<DeviceState> declare(const std::string &path, DeviceState::Kind kind, uint16_t vendor = 0,
				     uint16_t product = 0)
{
	auto state = std::make_shared<DeviceState>();
	state->kind = kind;
	state->path = path;
	state->vendor = vendor;
	state->product = product;

	std::lock_guard<std::mutex> hold(bed_lock);
	if (!declared)
		abort(); // declare devices through a vdig::Bed
	auto &slot = declared->by_path[path];
	if (slot && !slot->dead)
		abort(); // the node is taken
	slot = state;
	declared->all.push_back(state);
	return state;
}

// Setting dead makes later calls on open connections fail, and shutting down the peers wakes
// readers already blocked in the socket. The peers are not closed here; virtual_close does that
// for each connection.
void unplug_device(DeviceState &d)
{
	std::lock_guard<std::mutex> hold(d.lock);
	d.dead = true;
	for (Connection *c : d.connections)
		shutdown(c->peer, SHUT_RDWR);
}

} // namespace

// Matches by prefix, so an undeclared node such as /dev/hidraw9 also counts as owned, and
// virtual_open answers it with ENOENT.
bool owned_path(const char *path)
{
	return strncmp(path, "/dev/hidraw", 11) == 0 || strncmp(path, "/dev/usb/hiddev", 15) == 0;
}

int virtual_open(const char *path, int flags)
{
	// Holding a shared_ptr keeps the device alive after bed_lock is released, even if the bed goes
	// away meanwhile.
	std::shared_ptr<DeviceState> device;
	{
		std::lock_guard<std::mutex> hold(bed_lock);
		if (declared) {
			auto it = declared->by_path.find(path);
			if (it != declared->by_path.end())
				device = it->second;
		}
	}
	if (!device || device->dead)
		return fail(ENOENT);

	Connection *c = connect(device, flags);
	if (!c)
		return -1;
	bool first;
	{
		std::lock_guard<std::mutex> hold(device->lock);
		device->connections.push_back(c);
		// opens is never lowered on close, so closing and reopening does not count as a first open
		// again.
		first = device->opens++ == 0;
		device->live++;
	}
	// Runs after the lock is released, since the callback may inject reports or change features,
	// which take the same lock. The connection is already listed, so a report injected here
	// reaches this opener.
	if (first && device->on_first_open)
		device->on_first_open();
	return c->fd;
}

// Closes the peer and frees the connection; the program's own number is left to the caller.
// Unlisting under the lock comes first, so inject cannot send to a freed connection. The lock must
// be dropped before the delete, which may release the last reference to the device and its mutex.
int virtual_close(Connection *c)
{
	DeviceState &d = *c->device;
	{
		std::lock_guard<std::mutex> hold(d.lock);
		d.connections.erase(std::remove(d.connections.begin(), d.connections.end(), c), d.connections.end());
		d.live--;
	}
	real_close(c->peer);
	delete c;
	return 0;
}

ssize_t virtual_read(Connection *c, int fd, void *buf, size_t n)
{
	DeviceState &d = *c->device;
	d.reads++;
	// Checked before the socket, so reports still queued at unplug are not delivered.
	if (d.dead)
		return fail(EIO);
	if (d.kind == DeviceState::hiddev_node)
		return fail(EINVAL);
	ssize_t got = real_read(fd, buf, n);
	// An empty report gives 0 and counts as consumed, matching the increment in send_report; a
	// failed read leaves the count alone.
	if (got >= 0)
		c->unread--;
	return got;
}

ssize_t virtual_write(Connection *c, const void *buf, size_t n)
{
	DeviceState &d = *c->device;
	if (d.dead)
		return fail(ENODEV);
	// A report needs its id and at least one data byte.
	if (d.kind == DeviceState::hiddev_node || n < 2)
		return fail(EINVAL);
	auto *bytes = static_cast<const uint8_t *>(buf);
	std::lock_guard<std::mutex> hold(d.lock);
	d.writes.emplace_back(bytes, bytes + n);
	d.written.notify_all();
	return ssize_t(n);
}

// An unplugged device wins over an injected failure, and an injected failure wins over the normal
// answer, so a failed request leaves no trace in the recorded sets.
int virtual_ioctl(Connection *c, unsigned long request, void *arg)
{
	DeviceState &d = *c->device;
	if (d.dead)
		return fail(ENODEV);
	if (int err = failure_for(d, request))
		return fail(err);
	return d.kind == DeviceState::hidraw_node ? hidraw_ioctl(d, request, arg) : hiddev_ioctl(d, request, arg);
}

// Packs 16-bit values low byte first: x = 0x1234 becomes 0x34, 0x12 at offsets 2 and 3.
Bytes pen_report(uint16_t x, uint16_t y, uint16_t pressure, uint8_t b0, uint8_t b1)
{
	return {b0, b1, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(pressure), uint8_t(pressure >> 8)};
}

Hidraw::Hidraw(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

// Holding the lock throughout keeps virtual_close from freeing a connection mid-loop. With no
// connection open the report is lost, not saved for a later open.
void Hidraw::inject(const Bytes &report)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	for (Connection *c : state_->connections)
		send_report(c, report);
}

// Registering an id also makes set requests for it succeed.
void Hidraw::set_feature(uint8_t report_id, const Bytes &reply)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->features[report_id] = reply;
}

std::vector<Bytes> Hidraw::feature_sets() const
{
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->feature_sets;
}

// after is the number of calls let through first. Setting the same request again restarts that
// count, and an err of 0 lets the request run normally.
void Hidraw::fail_request(unsigned long request, int err, int after)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->failures[request] = {err, after};
}

// An empty packet makes one read return 0 while the device stays plugged.
void Hidraw::zero_length_read()
{
	inject({});
}

// Set this before the node can be opened: neither this assignment nor the call in virtual_open
// holds the lock.
void Hidraw::on_first_open(std::function<void()> run)
{
	state_->on_first_open = std::move(run);
}

void Hidraw::bounded_queue(bool on)
{
	state_->bounded = on;
}

// Waits until count writes have been captured since the last clear_writes, or the timeout passes,
// and returns whatever is there, so the result may hold fewer or more than count. The wait
// releases the lock, letting virtual_write add to the list.
std::vector<Bytes> Hidraw::writes(size_t count, int timeout_ms) const
{
	std::unique_lock<std::mutex> hold(state_->lock);
	state_->written.wait_for(hold, std::chrono::milliseconds(timeout_ms),
				 [&] { return state_->writes.size() >= count; });
	return state_->writes;
}

void Hidraw::clear_writes()
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->writes.clear();
}

void Hidraw::unplug()
{
	unplug_device(*state_);
}

bool Hidraw::plugged() const
{
	return !state_->dead;
}

Counters Hidraw::counters() const
{
	return state_->counters();
}

Hiddev::Hiddev(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

// A field's position in the vector is the field_index that requests use.
void Hiddev::set_fields(const std::vector<HiddevField> &fields)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->fields = fields;
}

void Hiddev::set_readback(const std::vector<int32_t> &values)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->readback = values;
}

void Hiddev::fail_request(unsigned long request, int err, int after)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->failures[request] = {err, after};
}

std::vector<UsagesSet> Hiddev::usages_sets() const
{
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->usages_sets;
}

std::vector<long> Hiddev::init_report_args() const
{
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->init_report_args;
}

Counters Hiddev::counters() const
{
	return state_->counters();
}

Bed::Bed()
{
	std::lock_guard<std::mutex> hold(bed_lock);
	if (declared)
		abort(); // one bed at a time
	declared = new Declared();
}

// Detaches the bed under bed_lock first, so new opens find nothing while the devices are being
// unplugged.
Bed::~Bed()
{
	Declared *gone;
	{
		std::lock_guard<std::mutex> hold(bed_lock);
		gone = declared;
		declared = nullptr;
	}
	// Connections the program still holds stay valid and read as unplugged.
	for (auto &device : gone->all)
		unplug_device(*device);
	// Drops just the bed's references; handles and open connections keep their device states
	// alive.
	delete gone;
}

Hidraw Bed::hidraw(int node, uint16_t vendor, uint16_t product)
{
	return Hidraw(declare("/dev/hidraw" + std::to_string(node), DeviceState::hidraw_node, vendor, product));
}

Hiddev Bed::hiddev(const std::string &path)
{
	return Hiddev(declare(path, DeviceState::hiddev_node));
}

// Includes unplugged and replaced devices, so a connection the program forgot to close on a
// vanished node still shows up. A bed must be in place.
int Bed::live_connections() const
{
	std::lock_guard<std::mutex> hold(bed_lock);
	int live = 0;
	for (auto &device : declared->all)
		live += device->live;
	return live;
}

} // namespace vdig
