// sway's IPC over SWAYSOCK: its outputs, the tablet mapped with map_to_output, its notices of outputs and inputs.
#include <poll.h>
#include <time.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "compositors/compositor.h"
#include "compositors/sway.h"
#include "compositors/wayland_layout.h"

namespace {

// i3's framing, which sway keeps: the magic, the payload's length and the
// message's type in native byte order, then the payload (JSON).
const char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t header_size = sizeof magic + 8;
constexpr uint32_t run_command = 0, subscribe = 2, get_outputs = 3, get_inputs = 100;
constexpr uint32_t event_bit = 0x80000000u, output_event = event_bit | 1, input_event = event_bit | 21;
// A reply longer than this is no reply of sway's.
constexpr uint32_t longest_reply = 16u << 20;

// How long sway has for a whole answer; a sway that stops answering (or
// answers a byte at a time) must not stop the bridge's loop or doctor.
constexpr int answer_ms = 2000;

long now_ms()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits until the socket is ready for `events` or the deadline passed
// (errno ETIMEDOUT then).
bool ready(int fd, short events, long deadline)
{
	for (;;) {
		long left = deadline - now_ms();
		if (left < 0)
			left = 0;
		pollfd p = {fd, events, 0};
		int n = poll(&p, 1, int(left));
		if (n < 0 && errno == EINTR)
			continue;
		if (n > 0)
			return true;
		if (n == 0)
			errno = ETIMEDOUT;
		return false;
	}
}

bool write_all(int fd, const char *data, size_t size, long deadline)
{
	while (size > 0) {
		ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ready(fd, POLLOUT, deadline))
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= size_t(n);
	}
	return true;
}

// sway's text in its commands: double quotes, with '"' and '\' escaped, so
// that ',' and ';' in a name begin no other command.
std::string quoted(const std::string &word)
{
	std::string text = "\"";
	for (char c : word) {
		if (c == '"' || c == '\\')
			text += '\\';
		text += c;
	}
	return text + "\"";
}

// One connection to sway's socket. What came is kept until a message is
// whole, so that reading never waits for the rest of one.
class Ipc {
public:
	~Ipc() { close(); }
	bool open(const std::string &path, std::string &error)
	{
		close();
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		if (path.empty() || path.size() >= sizeof address.sun_path) {
			error = path.empty() ? "SWAYSOCK is not set" : "SWAYSOCK is too long a path";
			return false;
		}
		memcpy(address.sun_path, path.c_str(), path.size());
		fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
			error = "cannot connect to sway's socket " + path + ": " + strerror(errno);
			close();
			return false;
		}
		return true;
	}
	void close()
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = -1;
		in_.clear();
	}
	int fd() const { return fd_; }
	bool send_message(uint32_t type, const std::string &payload, long deadline)
	{
		char header[header_size];
		uint32_t length = uint32_t(payload.size());
		memcpy(header, magic, sizeof magic);
		memcpy(header + sizeof magic, &length, 4);
		memcpy(header + sizeof magic + 4, &type, 4);
		return fd_ >= 0 && write_all(fd_, header, sizeof header, deadline) &&
		       write_all(fd_, payload.data(), payload.size(), deadline);
	}
	// A whole message by the deadline.
	bool receive(uint32_t &type, QByteArray &payload, long deadline)
	{
		for (;;) {
			int got = take(type, payload);
			if (got != 0)
				return got > 0;
			if (!ready(fd_, POLLIN, deadline) || !read_available())
				return false;
		}
	}
	// What has come, without waiting; false when sway hung up.
	bool read_available()
	{
		char buffer[4096];
		for (;;) {
			ssize_t n = fd_ < 0 ? -1 : recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
			if (n > 0) {
				in_.append(buffer, int(n));
				continue;
			}
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
				return true;
			if (n == 0)
				errno = ECONNRESET;
			return false;
		}
	}
	// 1: a whole message taken from what came; 0: not whole yet; -1: not
	// sway's framing (errno EPROTO).
	int take(uint32_t &type, QByteArray &payload)
	{
		if (size_t(in_.size()) < header_size)
			return 0;
		uint32_t length;
		memcpy(&length, in_.constData() + sizeof magic, 4);
		memcpy(&type, in_.constData() + sizeof magic + 4, 4);
		if (memcmp(in_.constData(), magic, sizeof magic) != 0 || length > longest_reply) {
			errno = EPROTO;
			return -1;
		}
		if (size_t(in_.size()) < header_size + length)
			return 0;
		payload = in_.mid(int(header_size), int(length));
		in_.remove(0, int(header_size + length));
		return 1;
	}

private:
	int fd_ = -1;
	QByteArray in_;
};

// The notices the bridge follows, the second for a sway that sends none of
// outputs (1.7).
const char *const subscriptions[] = {"[\"output\", \"input\"]", "[\"input\"]"};

class Sway : public Compositor {
public:
	Sway();
	~Sway() override;
	const char *name() const override { return "sway"; }
	bool outputs(std::vector<CompositorOutput> &out, std::string &error) override;
	bool map_tablet(const TabletDevice &tablet, const CompositorOutput &output, std::string &said) override;
	int fd() const override { return epoll_; }
	bool changed() override;

private:
	bool ask(uint32_t type, const std::string &payload, QJsonDocument &reply, std::string &error);
	void listen();
	bool read_events();

	std::string path_;
	Ipc requests_, events_;
	size_t subscription_ = 0; // the one sent on events_
	WaylandLayout wayland_;
	int epoll_ = -1;
};

Sway::Sway()
{
	const char *sock = getenv("SWAYSOCK");
	path_ = sock ? sock : "";
	epoll_ = epoll_create1(EPOLL_CLOEXEC);
	listen();
}

Sway::~Sway()
{
	if (epoll_ >= 0)
		close(epoll_);
}

// Two sources, one descriptor to poll: sway's events of inputs (and of
// outputs, where it sends them: 1.7 does not), and the outputs as a
// Wayland client sees them, which alone tells a move. Either that is not
// open (sway had not started, or went away) is opened again.
void Sway::listen()
{
	std::string error;
	if (epoll_ < 0)
		return;
	bool events = events_.fd() < 0, wayland = wayland_.fd() < 0;
	// sway's answer to the subscription comes among the notices, read with
	// them: no wait here.
	subscription_ = 0;
	if (events && events_.open(path_, error) &&
	    !events_.send_message(subscribe, subscriptions[0], now_ms() + answer_ms))
		events_.close();
	if (wayland) {
		std::vector<CompositorOutput> layout;
		wayland_.read(layout, error);
	}
	for (int fd : {events ? events_.fd() : -1, wayland ? wayland_.fd() : -1}) {
		epoll_event e = {};
		e.events = EPOLLIN;
		e.data.fd = fd;
		if (fd >= 0)
			epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
	}
}

bool Sway::read_events()
{
	bool changed = false;
	if (events_.fd() < 0)
		return false;
	bool open = events_.read_available();
	uint32_t type;
	QByteArray payload;
	int got;
	while (open && (got = events_.take(type, payload)) != 0) {
		if (got < 0) {
			open = false;
			break;
		}
		QJsonObject o = QJsonDocument::fromJson(payload).object();
		if (type == subscribe && !o["success"].toBool()) {
			open = ++subscription_ < std::size(subscriptions) &&
			       events_.send_message(subscribe, subscriptions[subscription_], now_ms() + answer_ms);
			continue;
		}
		// The notices hold from sway's answer on: a device that came
		// before it (the bridge's own, made meanwhile) came unannounced,
		// so the answer itself is a change worth a look.
		if (type == subscribe)
			changed = true;
		if (type == output_event)
			changed = true;
		// sway also tells each input's configuration applied (the
		// mapping itself among them): only a device that comes or goes
		// is a change.
		QString change = o["change"].toString();
		if (type == input_event && (change == "added" || change == "removed"))
			changed = true;
	}
	if (open)
		return changed;
	// sway went away (or speaks no i3 framing): there is nothing more to follow.
	epoll_ctl(epoll_, EPOLL_CTL_DEL, events_.fd(), nullptr);
	events_.close();
	return true;
}

bool Sway::changed()
{
	bool events = read_events();
	int before = wayland_.fd();
	bool outputs = wayland_.changed();
	if (before >= 0 && wayland_.fd() < 0)
		epoll_ctl(epoll_, EPOLL_CTL_DEL, before, nullptr);
	return events || outputs;
}

bool Sway::ask(uint32_t type, const std::string &payload, QJsonDocument &reply, std::string &error)
{
	// One deadline for the whole answer. A connection that broke (sway
	// reloaded) is tried once more within it; one that timed out is not.
	long deadline = now_ms() + answer_ms;
	for (int attempt = 0; attempt < 2; attempt++) {
		if (requests_.fd() < 0 && !requests_.open(path_, error))
			return false;
		uint32_t got;
		QByteArray answer;
		bool received = requests_.send_message(type, payload, deadline) && requests_.receive(got, answer, deadline);
		if (received && got != type)
			errno = EPROTO;
		if (received && got == type) {
			QJsonParseError parse;
			reply = QJsonDocument::fromJson(answer, &parse);
			if (parse.error == QJsonParseError::NoError)
				return true;
			error = "sway's answer is not JSON: " + parse.errorString().toStdString();
			return false;
		}
		bool timed_out = errno == ETIMEDOUT;
		error = timed_out ? "sway did not answer within " + std::to_string(answer_ms / 1000) + " s"
				  : std::string("sway did not answer: ") + strerror(errno);
		requests_.close();
		if (timed_out)
			return false;
	}
	return false;
}

bool Sway::outputs(std::vector<CompositorOutput> &out, std::string &error)
{
	out.clear();
	QJsonDocument reply;
	if (!ask(get_outputs, "", reply, error))
		return false;
	// sway answers: its notices, lost or never had, are listened to again.
	listen();
	if (!reply.isArray()) {
		error = "sway's outputs are not a list";
		return false;
	}
	for (const QJsonValue &v : reply.array()) {
		QJsonObject o = v.toObject();
		if (!o["active"].toBool())
			continue;
		QJsonObject r = o["rect"].toObject();
		CompositorOutput c;
		c.name = o["name"].toString().toStdString();
		c.rect = {r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt()};
		c.scale = o["scale"].toDouble(1);
		c.vendor = o["make"].toString().toStdString();
		c.product = o["model"].toString().toStdString();
		c.serial = o["serial"].toString().toStdString();
		if (!c.name.empty() && !c.rect.empty())
			out.push_back(c);
	}
	return true;
}

bool Sway::map_tablet(const TabletDevice &tablet, const CompositorOutput &output, std::string &said)
{
	std::string id = sway_identifier(tablet.vendor, tablet.product, tablet.name);
	std::string command = "input " + quoted(id) + " map_to_output " + quoted(output.name);
	QJsonDocument reply;
	std::string error;
	if (!ask(run_command, command, reply, error)) {
		said = "sway: '" + command + "' not sent: " + error;
		return false;
	}
	QJsonArray results = reply.array();
	QJsonObject result = results.isEmpty() ? QJsonObject() : results.first().toObject();
	if (!result["success"].toBool()) {
		said = "sway refused '" + command + "': " + result["error"].toString().toStdString();
		return false;
	}
	// sway keeps the input's configuration for a device it has not met
	// yet, and applies it when the device comes: listed, it is applied.
	QJsonDocument inputs;
	bool listed = false;
	if (ask(get_inputs, "", inputs, error))
		for (const QJsonValue &v : inputs.array())
			listed = listed || v.toObject()["identifier"].toString().toStdString() == id;
	said = "sway maps " + id + " onto " + output.name +
	       (listed ? " (the tablet is among sway's inputs)"
		       : " (not among sway's inputs yet: sway applies it when the tablet comes)");
	return true;
}

} // namespace

std::string sway_identifier(uint16_t vendor, uint16_t product, const std::string &name)
{
	// sway trims the name, then makes every blank and unprintable byte an
	// underscore.
	size_t first = name.find_first_not_of(" \t\n\r\f\v");
	size_t last = name.find_last_not_of(" \t\n\r\f\v");
	std::string trimmed = first == std::string::npos ? "" : name.substr(first, last - first + 1);
	for (char &c : trimmed)
		if (c == ' ' || !isprint(static_cast<unsigned char>(c)))
			c = '_';
	return std::to_string(vendor) + ":" + std::to_string(product) + ":" + trimmed;
}

std::unique_ptr<Compositor> make_sway_compositor() { return std::make_unique<Sway>(); }
