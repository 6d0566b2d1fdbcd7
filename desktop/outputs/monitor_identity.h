// Which monitor an output shows on: the identity its EDID gives, read from RandR's bytes or a compositor's words.
#ifndef PENDISPLAY_DESKTOP_OUTPUTS_MONITOR_IDENTITY_H
#define PENDISPLAY_DESKTOP_OUTPUTS_MONITOR_IDENTITY_H

#include <cstddef>
#include <cstdint>
#include <string>

// vendor: the three-letter PNP id ("GSM"); product: the monitor's name
// descriptor, else its product code in four hex digits ("5B09"); serial:
// the serial string descriptor, else the serial number in eight hex digits,
// empty when that is 0. All empty: no EDID, nothing known.
struct MonitorIdentity {
	std::string vendor, product, serial;
	bool empty() const { return vendor.empty() && product.empty() && serial.empty(); }
	bool operator==(const MonitorIdentity &) const = default;
};

// A connected output and the monitor on it, as X or a compositor lists it.
struct ConnectedMonitor {
	std::string connector;
	MonitorIdentity identity; // empty: no EDID
};

// The identity in an EDID's base block (1.3 or 1.4: the first 128 bytes
// of size); false when the bytes are no such block (short, wrong header or
// checksum).
bool decode_edid(const uint8_t *edid, size_t size, MonitorIdentity &identity);

// A compositor's make, model and serial in the terms decode_edid() gives,
// where they can be: "0x5b09" is the product code 5B09, "0x00000000" no
// serial, "Unknown" nothing; wlroots' "headless" outputs and a make
// without model or serial give the empty identity. sway (wlroots) and KWin write the
// maker's name in place of its PNP id ("The Linux Foundation" for LNX),
// from hwdata's table: the name is taken back to the id through the same
// table (pnp_ids, "ID<tab>Name" lines), where it names one id only; else
// the name stays, and the same monitor has another identity there than
// under X or mutter. wlroots writes "Unknown" for an id its own table
// lacks (LNX, the kernel's built-in EDIDs): that stays too. KWin writes
// the serial after the model, which its interface parts (kwin.cpp).
MonitorIdentity compositor_identity(const std::string &make, const std::string &model, const std::string &serial,
				    const std::string &pnp_ids);
// The same with hwdata's table, where it is installed.
MonitorIdentity compositor_identity(const std::string &make, const std::string &model, const std::string &serial);
// The PNP id that a maker's name stands for in the table; empty when it
// names none, or more than one.
std::string pnp_id_for(const std::string &maker, const std::string &pnp_ids);

// "GSM LG ULTRAFINE 0001E240", for people.
std::string identity_words(const MonitorIdentity &identity);

#endif
