// What every virtual device has: request failures injected by a test, and its counters.
#include "device_state.h"

namespace virtual_hid {

Device::Device(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

void Device::fail_request(unsigned long request, int err, int after)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->failures[request] = {err, after};
}

Counters Device::counters() const
{
	return state_->counters();
}

int injected_failure(DeviceState &d, unsigned long request)
{
	std::lock_guard<std::mutex> hold(d.lock);
	auto it = d.failures.find(request);
	if (it == d.failures.end())
		return 0;
	if (it->second.successes_left > 0) {
		it->second.successes_left--;
		return 0;
	}
	return it->second.err;
}

} // namespace virtual_hid
