// A monitor's identity from EDID blocks made here, and from what compositors say of a monitor.
#include <gtest/gtest.h>

#include "edid_block.h"
#include "outputs/monitor_identity.h"

// A descriptor's text wins over the number in the block. Without a name the product code stands in
// as four hex digits; without a serial descriptor the serial number does as eight, so 123456
// becomes 0001E240. A serial number of 0 means there is none and gives an empty string.
TEST(MonitorIdentity, DecodesTheBaseBlocksIds)
{
	struct Row {
		const char *what;
		EdidMonitor monitor;
		MonitorIdentity expected;
	} rows[] = {
		{"name and serial descriptors", {"GSM", 0x5b09, 0x1e240, "LG ULTRAFINE", "0001E240X"}, {"GSM", "LG ULTRAFINE", "0001E240X"}},
		{"name, the serial number", {"DEL", 0xa0c3, 123456, "DELL U2720Q", nullptr}, {"DEL", "DELL U2720Q", "0001E240"}},
		{"no name: the product code", {"AUO", 0x203d, 0, nullptr, nullptr}, {"AUO", "203D", ""}},
		{"serial number 0: no serial", {"LNX", 0, 0, "Linux XGA", nullptr}, {"LNX", "Linux XGA", ""}},
		{"a serial descriptor, no name", {"ZZZ", 0x0001, 0xffffffff, nullptr, "ABC 123"}, {"ZZZ", "0001", "ABC 123"}},
		{"a name of 13 letters", {"SAM", 0x7067, 1, "ABCDEFGHIJKLM", nullptr}, {"SAM", "ABCDEFGHIJKLM", "00000001"}},
	};
	for (const Row &row : rows) {
		std::vector<uint8_t> edid = edid_block(row.monitor);
		MonitorIdentity got;
		ASSERT_TRUE(decode_edid(edid.data(), edid.size(), got)) << row.what;
		EXPECT_EQ(got, row.expected) << row.what;
	}
}

TEST(MonitorIdentity, RefusesWhatIsNoBaseBlock)
{
	std::vector<uint8_t> good = edid_block({"GSM", 1, 2, "A", nullptr});
	// Holds a recognisable value from the start, so that the comparison after the refusals shows
	// that a failed decode leaves its result untouched.
	MonitorIdentity kept = {"was", "here", ""}, got = kept;
	// One byte short of the 128 that a base block has.
	EXPECT_FALSE(decode_edid(good.data(), 127, got));
	EXPECT_FALSE(decode_edid(nullptr, 0, got));
	std::vector<uint8_t> header = good;
	header[0] = 0xff;
	EXPECT_FALSE(decode_edid(header.data(), header.size(), got));
	std::vector<uint8_t> checksum = good;
	// The bytes of a block must add up to 0 modulo 256; flipping the lowest bit moves the sum by
	// one.
	checksum[127] ^= 1;
	EXPECT_FALSE(decode_edid(checksum.data(), checksum.size(), got));
	EXPECT_EQ(got, kept);
	// An extension block after the base block is no matter.
	std::vector<uint8_t> extended = good;
	// Longer input is accepted, and the identity still comes from the first 128 bytes.
	extended.resize(256, 0x02);
	EXPECT_TRUE(decode_edid(extended.data(), extended.size(), got));
	EXPECT_EQ(got, (MonitorIdentity{"GSM", "A", "00000002"}));
}

// Bytes that are no printable ASCII never reach a file's name or a terminal.
TEST(MonitorIdentity, KeepsOnlyPrintableTextOfADescriptor)
{
	// The escape byte is dropped and the blanks at both ends are trimmed, but the blank inside
	// stays, which leaves "[2J ok".
	std::vector<uint8_t> edid = edid_block({"GSM", 1, 0, "  \x1b[2J ok  ", nullptr});
	uint8_t sum = 0;
	for (size_t i = 0; i < 127; i++)
		sum = uint8_t(sum + edid[i]);
	// Makes sure the block itself is valid, so that the decode below depends on the text alone.
	ASSERT_EQ(uint8_t(sum + edid[127]), 0);
	MonitorIdentity got;
	ASSERT_TRUE(decode_edid(edid.data(), edid.size(), got));
	EXPECT_EQ(got.product, "[2J ok");
}

// A few lines as hwdata's table has them.
const std::string pnp_ids = "# a comment\n"
			    "GSM\tLG Electronics\n"
			    "LNX\tThe Linux Foundation\n"
			    "SAM\tSamsung Electric Company\n"
			    "SEC\tSamsung Electric Company\n";

// What mutter and wlroots write for codes, and the maker's name that
// wlroots and KWin write, in decode_edid()'s terms.
TEST(MonitorIdentity, TakesACompositorsWordsInTheSameTerms)
{
	// A maker's name becomes its id only if the table gives exactly one; otherwise the name stays,
	// as for Samsung's two ids and Goldstar, which is not listed. Hex numbers lose their prefix
	// and turn to upper case, and a zero serial is dropped. Without a usable model there is no
	// identity at all, even if the maker is known.
	struct Row {
		const char *make, *model, *serial;
		MonitorIdentity expected;
	} rows[] = {
		{"GSM", "LG ULTRAFINE", "0001E240X", {"GSM", "LG ULTRAFINE", "0001E240X"}},
		{"AUO", "0x203d", "0x00000000", {"AUO", "203D", ""}},
		{"AUO", "0x203D", "0x0001e240", {"AUO", "203D", "0001E240"}},
		{"LNX", "Linux XGA", "", {"LNX", "Linux XGA", ""}},
		{" LNX ", "Linux XGA ", "Unknown", {"LNX", "Linux XGA", ""}},
		{"LG Electronics", "LG ULTRAFINE", "0001E240X", {"GSM", "LG ULTRAFINE", "0001E240X"}},
		{"The Linux Foundation", "Linux XGA", "", {"LNX", "Linux XGA", ""}},
		{"Samsung Electric Company", "S27", "", {"Samsung Electric Company", "S27", ""}},
		{"Goldstar Company Ltd", "LG ULTRAFINE", "0001E240X", {"Goldstar Company Ltd", "LG ULTRAFINE", "0001E240X"}},
		{"Unknown", "Linux FHD", "Linux #0", {"Unknown", "Linux FHD", "Linux #0"}},
		{"headless", "headless", "", {}},
		{"Unknown", "Unknown", "Unknown", {}},
		{"GSM", "", "0x00000000", {}},
		{"", "", "", {}},
	};
	for (const Row &row : rows)
		EXPECT_EQ(compositor_identity(row.make, row.model, row.serial, pnp_ids), row.expected)
			<< row.make << " " << row.model;
}

// Empty parts leave no blank behind, so an empty identity gives an empty string.
TEST(MonitorIdentity, SaysTheIdentityInWords)
{
	EXPECT_EQ(identity_words({"GSM", "LG ULTRAFINE", "0001E240"}), "GSM LG ULTRAFINE 0001E240");
	EXPECT_EQ(identity_words({"LNX", "Linux XGA", ""}), "LNX Linux XGA");
	EXPECT_EQ(identity_words({}), "");
}

// The whole name has to match, so "LG" finds nothing, and neither does the text of a comment line.
// A name with two ids gives none, since picking one could contradict the id in the monitor's EDID.
TEST(MonitorIdentity, FindsTheIdOfAMakersNameOnlyWhereItIsOne)
{
	EXPECT_EQ(pnp_id_for("LG Electronics", pnp_ids), "GSM");
	EXPECT_EQ(pnp_id_for("LG", pnp_ids), "");
	EXPECT_EQ(pnp_id_for("Samsung Electric Company", pnp_ids), "") << "two ids";
	EXPECT_EQ(pnp_id_for("a comment", pnp_ids), "");
	EXPECT_EQ(pnp_id_for("", pnp_ids), "");
}
