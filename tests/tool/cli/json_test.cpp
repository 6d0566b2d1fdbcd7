// The tool's JSON strings: every byte a device may put in a name gives valid UTF-8 JSON.
#include <gtest/gtest.h>

#include "cli/json.h"

TEST(ToolJson, EveryByteGivesValidUtf8)
{
	const struct {
		std::string bytes;
		std::string json;
	} cases[] = {
		{"Pen 13", "\"Pen 13\""},
		{"a\"b\\c\nd\x01", "\"a\\\"b\\\\c\\nd\\u0001\""},
		{"\xff", "\"\\ufffd\""},                                  // never in UTF-8
		{"Pen\xfe\xff", "\"Pen\\ufffd\\ufffd\""},                 // a uhid pen's raw name
		{"\x80", "\"\\ufffd\""},                                  // a stray continuation
		{"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},           // two bytes, kept
		{"\xe2\x82\xac", "\"\xe2\x82\xac\""},                     // three bytes, kept
		{"\xf0\x9d\x84\x9e", "\"\xf0\x9d\x84\x9e\""},             // four bytes, kept
		{"\xc3", "\"\\ufffd\""},                                  // cut short at the end
		{"\xe2\x82x", "\"\\ufffd\\ufffdx\""},                     // cut short by a plain byte
		{"\xc0\xaf", "\"\\ufffd\\ufffd\""},                       // an overlong '/'
		{"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},            // overlong in three
		{"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},            // a surrogate
		{"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}, // past U+10FFFF
		{"\xf5\x80", "\"\\ufffd\\ufffd\""},                       // no such lead byte
	};
	for (auto &c : cases)
		EXPECT_EQ(json_text(c.bytes), c.json) << c.json;
}
