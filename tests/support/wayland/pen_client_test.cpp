// The pen client under a headless sway on this machine: its outputs, "ready", and how it follows the outputs.
#include <gtest/gtest.h>

#include <string>

#include "sway_bed.h"

using namespace sway_bed;

namespace {

// Two outputs of different sizes side by side; the client needs no input.
const char two_outputs[] = "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
			   "output HEADLESS-2 resolution 1280x1024 position 1920 0\n"
			   "xwayland disable\n";

class PenClientOnSway : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(sway.up()) << sway.log(); }
	// The place the client said last for the output, among its lines so far.
	std::optional<OutputPlace> place_of(PenClient &client, const std::string &name)
	{
		std::optional<OutputPlace> found;
		for (const std::string &line : client.lines())
			if (auto o = output_place(line); o && o->name == name)
				found = o;
		return found;
	}
	Sway sway{two_outputs, Seat::none};
};

} // namespace

TEST_F(PenClientOnSway, NamesEachOutputWithItsPlaceBeforeReady)
{
	PenClient client(sway);
	ASSERT_TRUE(client.wait("ready")) << client.log() << sway.log();
	struct Want {
		const char *name;
		int x, y, width, height;
	} wants[] = {{"HEADLESS-1", 0, 0, 1920, 1080}, {"HEADLESS-2", 1920, 0, 1280, 1024}};
	for (const Want &w : wants) {
		auto o = place_of(client, w.name);
		ASSERT_TRUE(o) << w.name << "\n"
			       << client.log();
		EXPECT_EQ(o->x, w.x) << w.name;
		EXPECT_EQ(o->y, w.y) << w.name;
		EXPECT_EQ(o->width, w.width) << w.name;
		EXPECT_EQ(o->height, w.height) << w.name;
	}
	// One fullscreen window on each output, as sway tells it.
	std::string tree = sway.query("get_tree");
	EXPECT_NE(tree.find("\"name\": \"pen_client HEADLESS-1\""), std::string::npos) << tree;
	EXPECT_NE(tree.find("\"name\": \"pen_client HEADLESS-2\""), std::string::npos) << tree;
}

TEST_F(PenClientOnSway, FollowsAMovedAndANewOutput)
{
	PenClient client(sway);
	ASSERT_TRUE(client.wait("ready")) << client.log();
	ASSERT_TRUE(sway.msg("output HEADLESS-2 pos 0 1080")) << sway.log();
	ASSERT_TRUE(client.wait("output HEADLESS-2 0 1080 1280 1024")) << client.log() << sway.log();

	// An output that comes gets its window, then "ready" once more.
	ASSERT_TRUE(sway.msg("create_output")) << sway.log();
	auto line = client.wait("output HEADLESS-3 ");
	ASSERT_TRUE(line) << client.log() << sway.log();
	ASSERT_TRUE(client.wait("ready")) << client.log() << sway.log();
	std::string tree = sway.query("get_tree");
	EXPECT_NE(tree.find("\"name\": \"pen_client HEADLESS-3\""), std::string::npos) << tree;
}

TEST_F(PenClientOnSway, EndsWithTheCompositor)
{
	PenClient client(sway);
	ASSERT_TRUE(client.wait("ready")) << client.log();
	sway.msg("exit");
	for (int i = 0; i < 2000 && client.running(); i++)
		usleep(5000);
	EXPECT_FALSE(client.running()) << client.log();
	EXPECT_NE(client.log().find("the connection ended"), std::string::npos) << client.log();
}
