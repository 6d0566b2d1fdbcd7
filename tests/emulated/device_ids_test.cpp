// The pen display's accepted ids stand in the attach, the udev rule, the tool's hint and the preload's defaults: all agree.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>

#include "attached_pen.h"
#include "process_run.h"

namespace {

using Ids = std::set<std::string>; // "vvvv:pppp", lower-case hex

// Every vendor, product pair the pattern's two groups match.
Ids ids_in(const std::string &text, const char *pattern)
{
	Ids ids;
	std::regex re(pattern);
	for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
		std::string id = (*it)[1].str() + ":" + (*it)[2].str();
		for (char &c : id)
			c = char(tolower(static_cast<unsigned char>(c)));
		ids.insert(id);
	}
	return ids;
}

std::string id_text(unsigned vendor, unsigned product)
{
	char text[16];
	snprintf(text, sizeof text, "%04x:%04x", vendor & 0xFFFF, product & 0xFFFF);
	return text;
}

bool attaches(unsigned vendor, unsigned product)
{
	AttachedPen d({.node = 0, .vendor = uint16_t(vendor), .product = uint16_t(product)});
	return d.first.result == 1;
}

} // namespace

TEST(DeviceIds, TheAttachTheRuleTheHintAndThePreloadAgree)
{
	Ids rule = ids_in(read_file(PENDISPLAY_SOURCE "/packaging/70-pendisplay.rules"),
			  R"re(ATTRS\{idVendor\}=="([0-9a-fA-F]{4})", ATTRS\{idProduct\}=="([0-9a-fA-F]{4})")re");
	ASSERT_FALSE(rule.empty());

	// The tool's hint, printed when no device is there.
	ProcessRun none = run_process(PENDISPLAY_TOOL, {"status"}, {}, PENDISPLAY_VIRTUAL_LIBRARY);
	EXPECT_EQ(none.status, 1) << none.out;
	EXPECT_EQ(ids_in(none.err, "([0-9a-fA-F]{4}):([0-9a-fA-F]{4})"), rule) << none.err;

	// The preload's default device: its documented default, and the device
	// it declares is one the tool attaches.
	std::string preload = read_file(PENDISPLAY_SOURCE "/virtual/preload.cpp");
	Ids defaults = ids_in(preload, R"re(default ([0-9a-fA-F]{4}):([0-9a-fA-F]{4}))re");
	Ids parsed = ids_in(preload, R"re("PENDISPLAY_VIRTUAL_ID", "([0-9a-fA-F]{4}):([0-9a-fA-F]{4})")re");
	ASSERT_EQ(defaults.size(), 1u);
	EXPECT_EQ(parsed, defaults);
	EXPECT_TRUE(rule.count(*defaults.begin())) << *defaults.begin();
	ProcessRun declared =
		run_process(PENDISPLAY_TOOL, {"status"}, {{"PENDISPLAY_VIRTUAL_NODE", "3"}}, PENDISPLAY_VIRTUAL_LIBRARY);
	EXPECT_EQ(declared.status, 0) << declared.err;

	// The attach takes each of them, and neither a near miss nor a vendor of
	// one with the product of another.
	std::set<unsigned> vendors, products;
	for (const std::string &id : rule) {
		vendors.insert(unsigned(std::stoul(id.substr(0, 4), nullptr, 16)));
		products.insert(unsigned(std::stoul(id.substr(5), nullptr, 16)));
	}
	for (unsigned v : vendors) {
		for (unsigned p : products) {
			for (unsigned candidate_v : {v - 1, v, v + 1}) {
				for (unsigned candidate_p : {p - 1, p, p + 1}) {
					std::string id = id_text(candidate_v, candidate_p);
					EXPECT_EQ(attaches(candidate_v, candidate_p), rule.count(id) == 1) << id;
				}
			}
		}
	}
	EXPECT_FALSE(attaches(0, 0));
}
