// Collects pen points delivered to a listener record.
#include "pen_collector.h"

#include <chrono>
#include <map>

namespace {

// The callback learns its record only from userData; map it back.
std::mutex registry_lock;
std::map<const char *, PenCollector *> by_user_data;

} // namespace

PenCollector::PenCollector(const char *name) : record_{on_point, nullptr, name}
{
	std::lock_guard<std::mutex> hold(registry_lock);
	by_user_data[name] = this;
}

PenCollector::~PenCollector()
{
	std::lock_guard<std::mutex> hold(registry_lock);
	by_user_data.erase(record_.userData);
}

// The library keeps the first record for the life of the process; a point
// that arrives after its collector is gone is dropped here.
void PenCollector::on_point(tagPEN_POINT *point, const char *user_data)
{
	std::lock_guard<std::mutex> held(registry_lock);
	auto it = by_user_data.find(user_data);
	if (it == by_user_data.end())
		return;
	PenCollector *self = it->second;
	std::lock_guard<std::mutex> hold(self->lock_);
	self->points_.push_back({*point, user_data, pthread_self()});
	self->arrived_.notify_all();
}

std::vector<ReceivedPoint> PenCollector::wait_for(size_t count, int timeout_ms)
{
	std::unique_lock<std::mutex> hold(lock_);
	arrived_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return points_.size() >= count; });
	return points_;
}

size_t PenCollector::count()
{
	std::lock_guard<std::mutex> hold(lock_);
	return points_.size();
}
