// sway's interface against a real sway on headless outputs: its outputs, the tablet's mapping, its notices.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "compositors/compositor.h"
#include "compositors/sway.h"
#include "requirement.h"
#include "sway_bed.h"
#include "temp_dir.h"

namespace {

// Two outputs of distinct sizes side by side, the second at scale 2 (its
// logical size is half its mode), and a third sway keeps switched off.
const char layout[] = "output HEADLESS-1 resolution 1280x720 position 0 0\n"
		      "output HEADLESS-2 resolution 1024x768 position 1280 0 scale 2\n"
		      "output HEADLESS-3 disable\n"
		      "xwayland disable\n";

class SwayIpc : public testing::Test {
protected:
	void SetUp() override
	{
		REQUIRE_OR_FAIL(sway.up(), "a headless sway: " << sway.log());
		for (auto &[name, value] : sway.login_environment())
			setenv(name.c_str(), value.c_str(), 1);
		compositor = compositor_for(detect_session());
		ASSERT_NE(compositor, nullptr);
	}
	void TearDown() override
	{
		for (auto &[name, value] : sway.login_environment())
			unsetenv(name.c_str());
	}
	std::vector<CompositorOutput> outputs()
	{
		std::vector<CompositorOutput> list;
		std::string error;
		EXPECT_TRUE(compositor->outputs(list, error)) << error;
		return list;
	}
	// sway still answers after a command (it would not once it ran 'exit').
	bool query_fails()
	{
		std::vector<CompositorOutput> list;
		std::string error;
		return !compositor->outputs(list, error) || list.empty();
	}
	const CompositorOutput *output(const std::vector<CompositorOutput> &list, const std::string &name)
	{
		for (const CompositorOutput &o : list)
			if (o.name == name)
				return &o;
		return nullptr;
	}
	// Waits for the compositor's notice (sway answers each command at
	// once; the limit bounds a notice that never comes), then reads all of
	// it. What else sway sends on the notices' socket (the answer to the
	// subscription) wakes the wait without being a change.
	bool noticed()
	{
		pollfd p = {compositor->fd(), POLLIN, 0};
		bool changed = false;
		for (int woken = 0; !changed && woken < 5; woken++) {
			if (poll(&p, 1, 5000) <= 0)
				return false;
			changed = compositor->changed();
		}
		while (poll(&p, 1, 0) > 0)
			changed = compositor->changed() || changed;
		return changed;
	}

	sway_bed::Sway sway{layout, sway_bed::Seat::none, 3};
	std::unique_ptr<Compositor> compositor;
};


// A stand-in for sway's socket, speaking i3's framing: it answers at once,
// one byte every 1.5 s, or never; it keeps the commands it was sent, the
// requests of each type, and the bytes of answers it wrote.
class FakeSway {
public:
	enum class Answer { at_once,
			    one_byte_at_a_time,
			    never,
			    refusing };
	explicit FakeSway(Answer answer) : answer_(answer)
	{
		path_ = dir_.path() + "/sway-ipc.sock";
		listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un a = {};
		a.sun_family = AF_UNIX;
		strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
		bound_ = bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(listen_, 8) == 0 &&
			 pipe2(stop_, O_CLOEXEC) == 0;
		if (bound_)
			thread_ = std::thread([this] { serve(); });
		setenv("SWAYSOCK", path_.c_str(), 1);
		// No Wayland display to read the layout from.
		setenv("WAYLAND_DISPLAY", (dir_.path() + "/no-wayland").c_str(), 1);
	}
	~FakeSway()
	{
		if (bound_) {
			char c = 0;
			ssize_t n = write(stop_[1], &c, 1);
			(void)n;
			thread_.join();
			close(stop_[0]);
			close(stop_[1]);
		}
		for (Peer &p : peers_)
			close(p.fd);
		close(listen_);
		unsetenv("SWAYSOCK");
		unsetenv("WAYLAND_DISPLAY");
	}
	bool bound() const { return bound_; }
	int requests(uint32_t type)
	{
		std::lock_guard<std::mutex> hold(lock_);
		int n = 0;
		for (uint32_t t : types_)
			n += t == type;
		return n;
	}
	std::vector<std::string> commands()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return commands_;
	}
	size_t answered() const { return answered_; }
	// Connections whose client hung up while a request of theirs waited.
	int given_up()
	{
		std::lock_guard<std::mutex> hold(lock_);
		int n = 0;
		for (Peer &p : peers_) {
			pollfd f = {p.fd, POLLRDHUP, 0};
			n += p.waiting && (p.hung_up || (poll(&f, 1, 0) > 0 && (f.revents & (POLLRDHUP | POLLHUP))));
		}
		return n;
	}

private:
	struct Peer {
		int fd;
		std::string in, out;
		bool waiting = false, hung_up = false;
	};
	static constexpr uint32_t subscribe = 2, get_outputs = 3, run_command = 0;

	std::string reply_to(uint32_t type, const std::string &payload)
	{
		if (type == run_command)
			commands_.push_back(payload);
		if (type == get_outputs)
			return R"([{"name": "DP-1", "active": true, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "scale": 1}])";
		if (type == run_command && answer_ == Answer::refusing)
			return R"([{"success": false, "error": "Unknown/invalid command 'frobnicate'"}])";
		if (type == run_command)
			return R"([{"success": true}])";
		if (type == subscribe)
			return R"({"success": true})";
		return "[]";
	}
	void take(Peer &p)
	{
		while (p.in.size() >= 14) {
			uint32_t length, type;
			memcpy(&length, p.in.data() + 6, 4);
			memcpy(&type, p.in.data() + 10, 4);
			if (p.in.size() < 14 + length)
				return;
			std::string payload = p.in.substr(14, length);
			p.in.erase(0, 14 + length);
			std::lock_guard<std::mutex> hold(lock_);
			types_.push_back(type);
			p.waiting = true;
			if (answer_ == Answer::never)
				continue;
			std::string body = reply_to(type, payload);
			uint32_t size = uint32_t(body.size());
			p.out += std::string("i3-ipc", 6) + std::string(reinterpret_cast<char *>(&size), 4) +
				 std::string(reinterpret_cast<char *>(&type), 4) + body;
		}
	}
	void serve()
	{
		for (;;) {
			std::vector<pollfd> f = {{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
			size_t first = f.size();
			{
				std::lock_guard<std::mutex> hold(lock_);
				for (Peer &p : peers_)
					f.push_back({p.hung_up ? -1 : p.fd, POLLIN, 0});
			}
			bool trickle = answer_ == Answer::one_byte_at_a_time;
			int n = poll(f.data(), f.size(), trickle ? 1500 : -1);
			if (f[0].revents)
				return;
			if (f[1].revents & POLLIN) {
				int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
				std::lock_guard<std::mutex> hold(lock_);
				if (fd >= 0)
					peers_.push_back({fd, "", "", false, false});
			}
			for (size_t i = first; i < f.size(); i++) {
				Peer &p = peers_[i - first];
				if (!(f[i].revents & (POLLIN | POLLHUP)))
					continue;
				char buffer[4096];
				ssize_t got = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
				if (got <= 0) {
					std::lock_guard<std::mutex> hold(lock_);
					p.hung_up = true;
					continue;
				}
				p.in.append(buffer, size_t(got));
				take(p);
			}
			// At once: all that waits; else one byte when the pause is over.
			for (Peer &p : peers_) {
				if (p.out.empty() || p.hung_up || (trickle && n > 0))
					continue;
				size_t size = trickle ? 1 : p.out.size();
				ssize_t sent = send(p.fd, p.out.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
				if (sent > 0) {
					p.out.erase(0, size_t(sent));
					answered_ += size_t(sent);
				}
			}
		}
	}

	Answer answer_;
	TempDir dir_;
	std::string path_;
	int listen_ = -1, stop_[2] = {-1, -1};
	bool bound_ = false;
	std::thread thread_;
	std::mutex lock_;
	std::vector<Peer> peers_;
	std::vector<uint32_t> types_;
	std::vector<std::string> commands_;
	std::atomic<size_t> answered_{0};
};

constexpr uint32_t get_outputs = 3, subscribe = 2;

} // namespace

// A command sway refuses is a failure, and says sway's reason.
TEST(SwayCommands, ARefusedCommandSaysSwaysReason)
{
	FakeSway sway(FakeSway::Answer::refusing);
	ASSERT_TRUE(sway.bound());
	std::unique_ptr<Compositor> compositor = make_sway_compositor();
	CompositorOutput output;
	output.name = "DP-1";
	output.rect = {0, 0, 1920, 1080};
	std::string said;
	EXPECT_FALSE(compositor->map_tablet({"pendisplay pen", 0x2f52, 0x6621, "/dev/input/event7"}, output, said));
	EXPECT_EQ(said, "sway refused 'input \"12114:26145:pendisplay_pen\" map_to_output \"DP-1\"': Unknown/invalid "
			"command 'frobnicate'");
}

// A sway that answers one byte every 1.5 s: the whole answer is bounded
// by one deadline, so the outputs fail long before the answer's 128
// bytes are in, and the bridge's loop goes on.
TEST(SwayDeadline, ATricklingAnswerIsGivenUp)
{
	FakeSway sway(FakeSway::Answer::one_byte_at_a_time);
	ASSERT_TRUE(sway.bound());
	std::unique_ptr<Compositor> compositor = make_sway_compositor();
	std::vector<CompositorOutput> list;
	std::string error;
	EXPECT_FALSE(compositor->outputs(list, error));
	EXPECT_LT(sway.answered(), 14u) << "the header of the answer came whole";
	EXPECT_NE(error.find("sway did not answer"), std::string::npos) << error;
}

// A sway that never answers costs one deadline: the subscription does
// not wait for its answer, and a request that timed out is not sent again.
TEST(SwayDeadline, ASilentSwayIsAskedOnce)
{
	FakeSway sway(FakeSway::Answer::never);
	ASSERT_TRUE(sway.bound());
	std::unique_ptr<Compositor> compositor = make_sway_compositor();
	std::vector<CompositorOutput> list;
	std::string error;
	EXPECT_FALSE(compositor->outputs(list, error));
	EXPECT_EQ(sway.requests(get_outputs), 1);
	EXPECT_EQ(sway.requests(subscribe), 1);
	// Only the request's connection gave up; the notices' stays open.
	EXPECT_EQ(sway.given_up(), 1);
}

// ',' and ';' begin another command in sway's syntax: names are quoted,
// their '"' and '\\' escaped.
TEST(SwayCommands, OutputNamesAreQuoted)
{
	FakeSway sway(FakeSway::Answer::at_once);
	ASSERT_TRUE(sway.bound());
	std::unique_ptr<Compositor> compositor = make_sway_compositor();
	struct Row {
		const char *output, *command;
	} rows[] = {
		{"DP-1", R"(input "1:2:pen" map_to_output "DP-1")"},
		{"DP-1,exit", R"(input "1:2:pen" map_to_output "DP-1,exit")"},
		{"DP-1;exec rm x", R"(input "1:2:pen" map_to_output "DP-1;exec rm x")"},
		{R"(a"b\c)", R"(input "1:2:pen" map_to_output "a\"b\\c")"},
	};
	for (const Row &r : rows) {
		CompositorOutput output;
		output.name = r.output;
		output.rect = {0, 0, 1920, 1080};
		std::string said;
		EXPECT_TRUE(compositor->map_tablet({"pen", 1, 2, "/dev/input/event9"}, output, said)) << said;
		std::vector<std::string> commands = sway.commands();
		ASSERT_FALSE(commands.empty()) << r.output;
		EXPECT_EQ(commands.back(), r.command) << r.output;
	}
}

TEST_F(SwayIpc, OutputsAreSwaysLogicalLayout)
{
	std::vector<CompositorOutput> list = outputs();
	ASSERT_EQ(list.size(), 2u) << "the switched-off output is no output";
	const CompositorOutput *one = output(list, "HEADLESS-1"), *two = output(list, "HEADLESS-2");
	ASSERT_TRUE(one && two);
	EXPECT_EQ(one->rect, (Rect{0, 0, 1280, 720}));
	EXPECT_EQ(one->scale, 1);
	EXPECT_EQ(two->rect, (Rect{1280, 0, 512, 384}));
	EXPECT_EQ(two->scale, 2);
	EXPECT_EQ(two->vendor, "headless");
	EXPECT_STREQ(compositor->name(), "sway");
}

TEST_F(SwayIpc, MapsTheTabletByItsSwayIdentifier)
{
	TabletDevice tablet = {"pendisplay pen", 0x2f52, 0x6621, "/dev/input/event7"};
	std::string said;
	CompositorOutput two = *output(outputs(), "HEADLESS-2");
	EXPECT_TRUE(compositor->map_tablet(tablet, two, said)) << said;
	// Without a libinput backend sway has no such device: it keeps the
	// configuration for the device's arrival, and says it is not there.
	EXPECT_EQ(said, "sway maps 12114:26145:pendisplay_pen onto HEADLESS-2 (not among sway's inputs yet: sway "
			"applies it when the tablet comes)");

	// Unquoted, ';' would end the command and sway would run 'exit'.
	CompositorOutput odd = two;
	odd.name = "HEADLESS-2;exit";
	EXPECT_TRUE(compositor->map_tablet(tablet, odd, said)) << said;
	EXPECT_FALSE(query_fails()) << sway.log();
}

TEST_F(SwayIpc, NoticesEveryChangeOfTheLayout)
{
	ASSERT_GE(compositor->fd(), 0);
	struct Row {
		std::vector<std::string> command;
		const char *output;
		Rect rect; // empty: any
	} rows[] = {
		{{"output", "HEADLESS-2", "pos", "0", "800"}, "HEADLESS-2", {0, 800, 512, 384}},
		{{"output", "HEADLESS-2", "scale", "1"}, "HEADLESS-2", {0, 800, 1024, 768}},
		{{"output", "HEADLESS-1", "mode", "800x600"}, "HEADLESS-1", {0, 0, 800, 600}},
		{{"output", "HEADLESS-2", "transform", "90"}, "HEADLESS-2", {0, 800, 768, 1024}},
		// A new output comes (sway 1.7 can neither unplug a headless output
		// nor, here, switch one off while it runs).
		{{"create_output"}, "HEADLESS-4", {}},
	};
	for (const Row &r : rows) {
		std::string command, out;
		for (const std::string &word : r.command)
			command += word + " ";
		ASSERT_TRUE(sway.msg(command, &out)) << command << out << sway.log();
		EXPECT_TRUE(noticed()) << command;
		std::vector<CompositorOutput> list = outputs();
		const CompositorOutput *o = output(list, r.output);
		EXPECT_TRUE(o) << command;
		if (o && !r.rect.empty()) {
			EXPECT_EQ(o->rect, r.rect) << command;
		}
	}
}

TEST(SwayIdentifier, IsSwaysNameOfTheDevice)
{
	struct Row {
		uint16_t vendor, product;
		const char *name, *identifier;
	} rows[] = {
		{0x2f52, 0x6621, "pendisplay pen", "12114:26145:pendisplay_pen"},
		{0x05af, 0x0061, "  two  blanks  ", "1455:97:two__blanks"},
		{1, 2, "tab\there", "1:2:tab_here"},
		{0, 0, "", "0:0:"},
	};
	for (const Row &r : rows)
		EXPECT_EQ(sway_identifier(r.vendor, r.product, r.name), r.identifier) << r.name;
}
