// Which of the desktop's panel values are neutral, and where GNOME keeps the stylus's settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositors/panel_keys.h"

namespace {

TEST(GnomeStylusPath, TheDefaultToolOfTheTabletsIds)
{
	EXPECT_EQ(gnome_stylus_path(0x2f52, 0x6621), "/org/gnome/desktop/peripherals/stylus/default-2f52:6621/");
	EXPECT_EQ(gnome_stylus_path(0x05AF, 0x0061), "/org/gnome/desktop/peripherals/stylus/default-05af:0061/");
}

// A value at its neutral one leaves the profile's stage in place; any other,
// of another length included, is the user's and holds.
TEST(PanelValues, NeutralOnlyAtTheValueThatChangesNothing)
{
	using Check = bool (*)(const std::vector<double> &);
	struct Case {
		const char *what;
		Check check;
		std::vector<double> value;
		bool neutral;
	} cases[] = {
		{"GNOME's default curve", gnome_curve_neutral, {0, 0, 100, 100}, true},
		{"GNOME's soft tip", gnome_curve_neutral, {0, 50, 50, 100}, false},
		{"GNOME's firm tip", gnome_curve_neutral, {50, 0, 100, 50}, false},
		{"a curve of three numbers", gnome_curve_neutral, {0, 0, 100}, false},
		{"GNOME's default area", gnome_area_neutral, {0, 0, 0, 0}, true},
		{"GNOME's area, a fifth off the left", gnome_area_neutral, {0.2, 0, 0, 0}, false},
		{"GNOME's area, a hair off the bottom", gnome_area_neutral, {0, 0, 0, 0.001}, false},
		{"an empty area", gnome_area_neutral, {}, false},
		{"KWin's identity", kwin_matrix_neutral, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
		{"KWin's matrix, y halved", kwin_matrix_neutral, {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
		 false},
		{"KWin's matrix, shifted", kwin_matrix_neutral, {1, 0, 0.1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
		{"libinput's six numbers", kwin_matrix_neutral, {1, 0, 0, 0, 1, 0}, false},
		{"KWin's whole output", kwin_area_neutral, {0, 0, 1, 1}, true},
		{"KWin's right half", kwin_area_neutral, {0.5, 0, 0.5, 1}, false},
		{"KWin's area, rounded within a millionth", kwin_area_neutral, {0, 0, 0.9999999, 1}, true},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.check(c.value), c.neutral) << c.what;
}

// Under a compositor whose panel the bridge does not know, the profile's
// stages apply, and nothing is said.
TEST(PanelOwners, NoneUnderAnotherCompositor)
{
	PanelOwners owners = panel_owners("sway", {"pendisplay pen", 0x2f52, 0x6621, "/dev/input/event9"});
	EXPECT_FALSE(owners.curve || owners.calibration || owners.rotation || owners.read);
	EXPECT_EQ(owners.words, "");
}

} // namespace
