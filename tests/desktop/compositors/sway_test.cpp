// sway's interface against a real sway on headless outputs: its outputs, the tablet's mapping, its notices.
#include <poll.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "compositors/compositor.h"
#include "compositors/sway.h"
#include "requirement.h"
#include "sway_bed.h"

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
	const CompositorOutput *output(const std::vector<CompositorOutput> &list, const std::string &name)
	{
		for (const CompositorOutput &o : list)
			if (o.name == name)
				return &o;
		return nullptr;
	}
	// Waits for the compositor's notice (sway answers each command at
	// once; the limit bounds a notice that never comes), then reads all of
	// it.
	bool noticed()
	{
		pollfd p = {compositor->fd(), POLLIN, 0};
		if (poll(&p, 1, 5000) <= 0)
			return false;
		bool changed = compositor->changed();
		while (poll(&p, 1, 0) > 0)
			changed = compositor->changed() || changed;
		return changed;
	}

	sway_bed::Sway sway{layout, sway_bed::Seat::none, 3};
	std::unique_ptr<Compositor> compositor;
};

} // namespace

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

	// A command sway refuses is a failure, and says sway's reason.
	CompositorOutput nameless = two;
	nameless.name = "";
	EXPECT_FALSE(compositor->map_tablet(tablet, nameless, said));
	EXPECT_NE(said.find("sway refused 'input 12114:26145:pendisplay_pen map_to_output ': "), std::string::npos)
		<< said;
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
