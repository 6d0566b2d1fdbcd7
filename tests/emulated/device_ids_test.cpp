// The pen display's accepted ids stand in the attach, the udev rule, the tool and the preload's default: all agree.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// What the tool's doctor says of the one node the preload declares.
struct DoctorView {
	int status;
	std::string id;
	bool accepted = false;
	bool attached = false;
	std::string text;
};

DoctorView doctor(const std::map<std::string, std::string> &settings)
{
	ProcessRun r = run_process(PENDISPLAY_TOOL, {"doctor", "--json"}, settings, PENDISPLAY_VIRTUAL_LIBRARY);
	DoctorView v{r.status, "", false, false, r.out + r.err};
	QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
	QJsonArray nodes = report["nodes"].toArray();
	if (nodes.size() != 1)
		return v;
	QJsonObject node = nodes[0].toObject();
	v.id = node["id"].toString().toStdString();
	v.accepted = node["accepted"].toBool();
	v.attached = report["attached"].toString() == node["node"].toString();
	return v;
}

} // namespace

TEST(DeviceIds, TheAttachTheRuleTheToolAndThePreloadAgree)
{
	Ids rule = rule_ids(read_file(PENDISPLAY_SOURCE "/packaging/70-pendisplay.rules"));
	ASSERT_FALSE(rule.empty());

	// The tool's hints, printed when no device is there.
	ProcessRun status = run_process(PENDISPLAY_TOOL, {"status"}, {}, PENDISPLAY_VIRTUAL_LIBRARY);
	EXPECT_NE(status.status, 0) << status.out;
	EXPECT_EQ(colon_ids(status.err), rule) << status.err;
	ProcessRun advice = run_process(PENDISPLAY_TOOL, {"doctor"}, {}, PENDISPLAY_VIRTUAL_LIBRARY);
	EXPECT_EQ(colon_ids(advice.out + advice.err), rule) << advice.out << advice.err;

	// The preload's default device is one of them, and the library attaches it.
	DoctorView preset = doctor({{"PENDISPLAY_VIRTUAL_NODE", "3"}});
	EXPECT_TRUE(rule.count(preset.id)) << preset.text;
	EXPECT_TRUE(preset.accepted) << preset.text;
	EXPECT_TRUE(preset.attached) << preset.text;

	// Each of them, and neither a near miss nor a vendor of one with the
	// product of another: the attach (in this process, on the emulator) and
	// the doctor's own verdict take exactly the rule's ids.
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
			for (unsigned candidate_v : {v, v + 1}) {
				std::string id = id_text(candidate_v, p);
				DoctorView seen = doctor({{"PENDISPLAY_VIRTUAL_NODE", "3"}, {"PENDISPLAY_VIRTUAL_ID", id}});
				EXPECT_EQ(seen.id, id) << seen.text;
				EXPECT_EQ(seen.accepted, rule.count(id) == 1) << id;
				EXPECT_EQ(seen.attached, rule.count(id) == 1) << id;
			}
		}
	}
	EXPECT_FALSE(attaches(0, 0));
}
