// A check of a one-device hid-recorder file: what hid-replay refuses to replay.
#ifndef PENDISPLAY_TEST_HID_RECORDER_CHECK_H
#define PENDISPLAY_TEST_HID_RECORDER_CHECK_H

#include <string>

// The first thing in text that hid-recorder would not have written for a
// single device, or that hid-replay refuses ("line 3: ..."); "" when there
// is none. It wants "#" comments, then R: (the descriptor's length and
// that many bytes, not empty), N: (not empty), P: and I: (bus, vendor and
// product in hex), no D: line, then E: lines "SSSSSS.UUUUUU LEN BYTES"
// whose times count from 000000.000000 and never go back.
std::string hid_recorder_problem(const std::string &text);

#endif
