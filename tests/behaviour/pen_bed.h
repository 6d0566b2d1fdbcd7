// One device-double interface with two backends, the emulator and the real kernel, so that one behaviour test runs on both.
//
// A behaviour program links exactly one backend: emulated_bed.cpp (the
// virtual digitizer, on the host) or kernel_bed.cpp (uhid, in the guest).
// Where the two answer differently the same test fails on one of them.
//
//   auto bed = backend::make_bed();
//   bed->decoy();                       // the next node up
//   backend::Pen &pen = bed->pen();        // above the decoy
//   GetDeviceStatus();
//   pen.inject(test_pen::report(100, 200, 300));
#ifndef PENDISPLAY_BEHAVIOUR_PEN_BED_H
#define PENDISPLAY_BEHAVIOUR_PEN_BED_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_pen.h"

namespace backend {

using Bytes = test_pen::Bytes;

class Pen {
public:
	virtual ~Pen() = default;
	// The node the library finds it at.
	virtual std::string path() const = 0;
	// Sends one input report to every open reader.
	virtual void inject(const Bytes &report) = 0;
	// Feature report requests of this id succeed; GET returns reply.
	virtual void set_feature(uint8_t report_id, const Bytes &reply) = 0;
	// Both feature requests of this id fail (PenBed::refused_errno).
	virtual void refuse_feature(uint8_t report_id) = 0;
	// Feature requests of this id are never answered.
	virtual void ignore_feature(uint8_t report_id) = 0;
	// Payloads of the feature reports set on the device, oldest first.
	virtual std::vector<Bytes> feature_sets() const = 0;
	// Output reports as the device received them, oldest first; waits up
	// to timeout_ms until at least count have arrived.
	virtual std::vector<Bytes> writes(size_t count = 0, int timeout_ms = 0) const = 0;
	// The device goes away; returns once its node is gone.
	virtual void unplug() = 0;
	// Read attempts on the device so far by the thread reader (a thread
	// id), for telling a reader that waits from one that spins.
	virtual long read_attempts(pid_t reader) const = 0;
};

class PenBed {
public:
	virtual ~PenBed() = default;
	// "emulator" or "kernel", for messages.
	virtual const char *name() const = 0;
	// A pen (the test pen, with these ids) on the next node the bed hands out.
	virtual Pen &pen(uint16_t vendor = test_pen::vendor, uint16_t product = test_pen::product) = 0;
	// A device with other ids, on the next node up.
	virtual void decoy() = 0;
	// The hiddev node of a pen whose input report 1 is one field of 8
	// values (usage 0xFF000001) and whose output report 1 takes 8 values.
	virtual std::string hiddev_pen() = 0;
	// The errno a refused feature request gives.
	virtual int refused_errno() const = 0;
	// The longest output report a write can carry: hidraw takes up to
	// 16384 bytes, a transport may take fewer.
	virtual int largest_write() const = 0;
};

// The backend this program was linked with.
std::unique_ptr<PenBed> make_bed();

} // namespace backend

#endif
