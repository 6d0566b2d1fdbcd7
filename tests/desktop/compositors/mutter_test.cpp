// What the bridge asks of mutter for a tablet: GNOME's settings path and output key.
#include <gtest/gtest.h>

#include "compositors/mutter.h"

namespace {

// Checks the two strings of GNOME's tablet settings: the path, made from the ids alone, and the
// output value, made from a monitor's EDID strings and a comparison with the other monitors. Both
// are compared exactly, so zero padding, letter case and the closing slash count.
TEST(GnomeTabletPath, LowerCaseHexOfTheIdsFourDigitsEach)
{
	struct Case {
		uint16_t vendor, product;
		const char *path;
	} cases[] = {
		{0x2f52, 0x6621, "/org/gnome/desktop/peripherals/tablets/2f52:6621/"},
		{0x05AF, 0x0061, "/org/gnome/desktop/peripherals/tablets/05af:0061/"},
		{0x0001, 0xABCD, "/org/gnome/desktop/peripherals/tablets/0001:abcd/"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(gnome_tablet_path(c.vendor, c.product), c.path);
}

// Rectangle and scale keep their defaults, so only the names and EDID strings can tell two
// monitors apart.
CompositorOutput monitor(const char *connector, const char *vendor, const char *product, const char *serial)
{
	CompositorOutput o;
	o.name = connector;
	o.vendor = vendor;
	o.product = product;
	o.serial = serial;
	return o;
}

TEST(GnomeOutputValue, TheEdidAndTheConnectorOnlyWhereMonitorsAreAlike)
{
	const CompositorOutput fhd = monitor("Virtual-1", "LNX", "Linux FHD", "Linux #0");
	const CompositorOutput xga = monitor("Virtual-2", "LNX", "Linux XGA", "Linux #0");
	const CompositorOutput twin_a = monitor("DP-1", "GSM", "LG HDR 4K", "0x0001e4c5");
	// Differs from twin_a in the connector alone, while fhd and xga share vendor and serial but
	// not the product.
	const CompositorOutput twin_b = monitor("DP-2", "GSM", "LG HDR 4K", "0x0001e4c5");
	const CompositorOutput bare = monitor("HDMI-A-1", "", "", "");
	struct Case {
		const char *what;
		CompositorOutput output;
		std::vector<CompositorOutput> outputs;
		// Vendor, product and serial in that order, then the connector if another monitor has the
		// same three. It is empty for a monitor without EDID strings.
		std::vector<std::string> value;
	} cases[] = {
		{"alone", fhd, {fhd}, {"LNX", "Linux FHD", "Linux #0"}},
		{"same vendor, other product", xga, {fhd, xga}, {"LNX", "Linux XGA", "Linux #0"}},
		{"two alike, the first", twin_a, {twin_a, twin_b}, {"GSM", "LG HDR 4K", "0x0001e4c5", "DP-1"}},
		{"two alike, the second", twin_b, {twin_a, twin_b, fhd}, {"GSM", "LG HDR 4K", "0x0001e4c5", "DP-2"}},
		{"no EDID", bare, {bare, fhd}, {}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(gnome_output_value(c.output, c.outputs), c.value) << c.what;
}

} // namespace
