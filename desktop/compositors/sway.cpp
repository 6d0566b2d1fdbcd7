// sway's IPC over SWAYSOCK: its outputs, the tablet mapped with map_to_output, its notices of outputs and inputs.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool write_all(int fd, const char *data, size_t size)
{
	while (size > 0) {
		ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= size_t(n);
	}
	return true;
}

bool read_all(int fd, char *data, size_t size)
{
	while (size > 0) {
		ssize_t n = recv(fd, data, size, 0);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			if (n == 0)
				errno = ECONNRESET;
			return false;
		}
		data += n;
		size -= size_t(n);
	}
	return true;
}

// One connection to sway's socket.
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
		// A sway that stops answering must not stop the bridge.
		timeval limit = {2, 0};
		setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
		setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
		return true;
	}
	void close()
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = -1;
	}
	int fd() const { return fd_; }
	bool send_message(uint32_t type, const std::string &payload)
	{
		char header[header_size];
		uint32_t length = uint32_t(payload.size());
		memcpy(header, magic, sizeof magic);
		memcpy(header + sizeof magic, &length, 4);
		memcpy(header + sizeof magic + 4, &type, 4);
		return fd_ >= 0 && write_all(fd_, header, sizeof header) && write_all(fd_, payload.data(), payload.size());
	}
	bool receive(uint32_t &type, QByteArray &payload)
	{
		char header[header_size];
		if (fd_ < 0 || !read_all(fd_, header, sizeof header))
			return false;
		uint32_t length;
		memcpy(&length, header + sizeof magic, 4);
		memcpy(&type, header + sizeof magic + 4, 4);
		if (memcmp(header, magic, sizeof magic) != 0 || length > longest_reply) {
			errno = EPROTO;
			return false;
		}
		payload.resize(int(length));
		return read_all(fd_, payload.data(), length);
	}

private:
	int fd_ = -1;
};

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
	if (events && events_.open(path_, error)) {
		QJsonDocument reply;
		uint32_t type;
		QByteArray payload;
		bool ok = false;
		for (const char *events : {"[\"output\", \"input\"]", "[\"input\"]"}) {
			if (!events_.send_message(subscribe, events) || !events_.receive(type, payload))
				break;
			ok = QJsonDocument::fromJson(payload).object()["success"].toBool();
			if (ok)
				break;
		}
		if (!ok)
			events_.close();
	}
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
	for (;;) {
		pollfd p = {events_.fd(), POLLIN, 0};
		if (events_.fd() < 0 || poll(&p, 1, 0) <= 0)
			return changed;
		uint32_t type;
		QByteArray payload;
		if (!events_.receive(type, payload)) {
			// sway went away: there is nothing more to follow.
			epoll_ctl(epoll_, EPOLL_CTL_DEL, events_.fd(), nullptr);
			events_.close();
			return true;
		}
		if (type == output_event)
			changed = true;
		// sway also tells each input's configuration applied (the
		// mapping itself among them): only a device that comes or goes
		// is a change.
		QString change = QJsonDocument::fromJson(payload).object()["change"].toString();
		if (type == input_event && (change == "added" || change == "removed"))
			changed = true;
	}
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
	// One try on a fresh connection when the last one broke (sway reloaded).
	for (int attempt = 0; attempt < 2; attempt++) {
		if (requests_.fd() < 0 && !requests_.open(path_, error))
			return false;
		uint32_t got;
		QByteArray answer;
		if (requests_.send_message(type, payload) && requests_.receive(got, answer) && got == type) {
			QJsonParseError parse;
			reply = QJsonDocument::fromJson(answer, &parse);
			if (parse.error == QJsonParseError::NoError)
				return true;
			error = "sway's answer is not JSON: " + parse.errorString().toStdString();
			return false;
		}
		error = std::string("sway did not answer: ") + strerror(errno);
		requests_.close();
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
	std::string command = "input " + id + " map_to_output " + output.name;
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
