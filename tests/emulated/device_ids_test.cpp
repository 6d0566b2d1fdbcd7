// The pen display's accepted ids stand in the attach, the udev rule, the tool's hint and the preload's defaults: all agree.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "attached_pen.h"
#include "process_run.h"

namespace {

using Ids = std::set<std::string>; // "vvvv:pppp", lower-case hex

std::string lower(std::string s)
{
	for (char &c : s)
		c = char(tolower(static_cast<unsigned char>(c)));
	return s;
}

bool hex4_at(const std::string &s, size_t at)
{
	if (at + 4 > s.size())
		return false;
	for (size_t i = at; i < at + 4; i++)
		if (!isxdigit(static_cast<unsigned char>(s[i])))
			return false;
	return true;
}

// Every "vvvv:pppp" standing on its own in text, or only those right after prefix.
Ids colon_ids(const std::string &text, const std::string &prefix = "")
{
	Ids ids;
	for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at++) {
		size_t id = at + prefix.size();
		bool alone = !prefix.empty() || id == 0 || !isxdigit(static_cast<unsigned char>(text[id - 1]));
		bool ends = id + 9 >= text.size() || !isxdigit(static_cast<unsigned char>(text[id + 9]));
		if (alone && ends && hex4_at(text, id) && text[id + 4] == ':' && hex4_at(text, id + 5))
			ids.insert(lower(text.substr(id, 9)));
	}
	return ids;
}

// The ids of the udev rule's lines: ATTRS{idVendor}=="vvvv", ATTRS{idProduct}=="pppp".
Ids rule_ids(const std::string &rules)
{
	Ids ids;
	std::istringstream in(rules);
	const std::string vendor = "ATTRS{idVendor}==\"", product = "ATTRS{idProduct}==\"";
	for (std::string line; std::getline(in, line);) {
		size_t v = line.find(vendor), p = line.find(product);
		if (v == std::string::npos || p == std::string::npos)
			continue;
		v += vendor.size();
		p += product.size();
		if (hex4_at(line, v) && hex4_at(line, p))
			ids.insert(lower(line.substr(v, 4) + ":" + line.substr(p, 4)));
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
	Ids rule = rule_ids(read_file(PENDISPLAY_SOURCE "/packaging/70-pendisplay.rules"));
	ASSERT_FALSE(rule.empty());

	// The tool's hint, printed when no device is there.
	ProcessRun none = run_process(PENDISPLAY_TOOL, {"status"}, {}, PENDISPLAY_VIRTUAL_LIBRARY);
	EXPECT_EQ(none.status, 1) << none.out;
	EXPECT_EQ(colon_ids(none.err), rule) << none.err;

	// The preload's default device: its documented default, and the device
	// it declares is one the tool attaches.
	std::string preload = read_file(PENDISPLAY_SOURCE "/virtual/preload.cpp");
	Ids defaults = colon_ids(preload, "default ");
	Ids parsed = colon_ids(preload, "\"PENDISPLAY_VIRTUAL_ID\", \"");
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
