// A lock-free ring of pen points from one producer thread to one consumer thread; a full ring drops the newest.
#ifndef PENDISPLAY_TOOL_BRIDGE_POINT_RING_H
#define PENDISPLAY_TOOL_BRIDGE_POINT_RING_H

#include <atomic>
#include <cstdint>

#include "pendisplay.h"

// The library's reader thread pushes the points it cannot write itself (the
// bridge's thread holds the device); whichever thread holds the bridge's
// lock takes. The reader must never wait, so a point that finds the ring full is
// dropped and counted: the points already in the ring are older, and the
// bridge writes them first, in the order they came.
//
// head and tail count points for ever and wrap at 2^32; with a capacity
// that divides 2^32 the slot of a count stays right across that wrap.
template <uint32_t Capacity> class PointRing {
	static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the capacity must be a power of two");

public:
	static constexpr uint32_t capacity = Capacity;

	// Producer: queues the point, or drops and counts it when the ring is full.
	bool push(const PEN_POINT &point)
	{
		uint32_t head = head_.load(std::memory_order_relaxed);
		// Acquire: the consumer's read of a slot comes before the slot is reused.
		if (head - tail_.load(std::memory_order_acquire) == Capacity) {
			dropped_.fetch_add(1, std::memory_order_relaxed);
			return false;
		}
		slots_[head % Capacity] = point;
		head_.store(head + 1, std::memory_order_release);
		return true;
	}

	// Consumer: the oldest point not yet taken, if any.
	bool take(PEN_POINT &point)
	{
		uint32_t tail = tail_.load(std::memory_order_relaxed);
		if (tail == head_.load(std::memory_order_acquire))
			return false;
		point = slots_[tail % Capacity];
		tail_.store(tail + 1, std::memory_order_release);
		return true;
	}

	// Points dropped so far because the ring was full; any thread.
	long dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
	PEN_POINT slots_[Capacity] = {};
	std::atomic<uint32_t> head_{0}; // written by the producer only
	std::atomic<uint32_t> tail_{0}; // written by the consumer only
	std::atomic<long> dropped_{0};
};

#endif
