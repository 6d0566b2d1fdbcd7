// What the bridge asks of KWin for a tablet: the KWin device it moves.
#include <gtest/gtest.h>

#include "compositors/kwin.h"

namespace {

// Checks how a tablet is found in KWin's device list. With a node, the event name at its end
// decides; without one, name, ids and the tablet tool flag must together fit exactly one device.
// The devices differ in one respect at a time, so each rule is tested by itself.
TEST(KwinDeviceFor, TheTabletsNodeOrElseTheOnlyTabletOfItsNameAndIds)
{
	const KwinDevice keyboard = {"event0", "AT Raw Set 2 keyboard", 1, 2, false};
	const KwinDevice old_bridge = {"event4", "pendisplay pen", 0x2f52, 0x6621, true};
	const KwinDevice bridge = {"event5", "pendisplay pen", 0x2f52, 0x6621, true};
	const KwinDevice other_ids = {"event6", "pendisplay pen", 0x05af, 0x0061, true};
	const KwinDevice not_a_tool = {"event7", "pendisplay pen", 0x2f52, 0x6621, false};
	const TabletDevice on_node = {"pendisplay pen", 0x2f52, 0x6621, "/dev/input/event5"};
	const TabletDevice by_name = {"pendisplay pen", 0x2f52, 0x6621, ""};
	struct Case {
		const char *what;
		std::vector<KwinDevice> devices;
		TabletDevice tablet;
		// Position in the row's own list, or -1 for no device. In the third row keyboard,
		// not_a_tool and other_ids fall away, which leaves bridge at 3.
		int index;
	} cases[] = {
		{"the node, among others of the same name", {keyboard, old_bridge, bridge}, on_node, 2},
		{"the node not listed yet: not the old device", {keyboard, old_bridge}, on_node, -1},
		{"no node: the only tablet tool of its name and ids", {keyboard, not_a_tool, other_ids, bridge}, by_name, 3},
		{"no node, two alike: no guess", {old_bridge, bridge}, by_name, -1},
		{"no node, none alike", {keyboard, other_ids, not_a_tool}, by_name, -1},
		{"no devices", {}, on_node, -1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(kwin_device_for(c.devices, c.tablet), c.index) << c.what;
}

} // namespace
