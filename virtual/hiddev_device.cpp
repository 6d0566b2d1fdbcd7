// The virtual hiddev device: the fields of input report 1, and what the set and init requests carried.
#include <linux/ioctl.h>
#include <linux/types.h>
#include <linux/hiddev.h>

#include <algorithm>

#include "device_state.h"

namespace virtual_hid {

namespace {

// Answers hiddev requests from a DeviceState that the Hiddev handle fills and inspects under the
// same lock. Set requests are both logged for inspection and stored as a per-field copy, which
// later get requests read back unless a fixed readback overrides it. The key built here ties the
// two together: type, report id and field index choose the copy, while usage_index is left out
// because it is an offset within it.
std::array<uint32_t, 3> field_key(const hiddev_usage_ref &u)
{
	return {u.report_type, u.report_id, u.field_index};
}

} // namespace

// Holds the device lock for the whole request, so a handle never sees a set that is logged but not
// yet stored.
int hiddev_ioctl(DeviceState &d, unsigned long request, void *arg)
{
	std::lock_guard<std::mutex> hold(d.lock);
	switch (request) {
	case HIDIOCGREPORTINFO: {
		auto *r = static_cast<hiddev_report_info *>(arg);
		if (r->report_type != HID_REPORT_TYPE_INPUT || r->report_id != 1)
			return fail(EINVAL);
		r->num_fields = uint32_t(d.fields.size());
		return 0;
	}
	case HIDIOCGFIELDINFO: {
		auto *f = static_cast<hiddev_field_info *>(arg);
		if (f->field_index >= d.fields.size())
			return fail(EINVAL);
		const HiddevField &field = d.fields[f->field_index];
		f->maxusage = field.maxusage;
		f->report_id = field.report_id;
		return 0;
	}
	case HIDIOCGUSAGE:
	case HIDIOCGUCODE: {
		auto *u = static_cast<hiddev_usage_ref *>(arg);
		if (u->field_index >= d.fields.size())
			return fail(EINVAL);
		const HiddevField &field = d.fields[u->field_index];
		if (request == HIDIOCGUSAGE)
			u->value = field.value;
		else
			u->usage_code = field.usage_code;
		return 0;
	}
	case HIDIOCSUSAGES: {
		auto *m = static_cast<hiddev_usage_ref_multi *>(arg);
		uint32_t n = std::min<uint32_t>(m->num_values, HID_MAX_MULTI_USAGES);
		d.usages_sets.push_back({m->uref.report_type, m->uref.report_id, m->uref.field_index,
					 m->uref.usage_index, m->uref.usage_code,
					 std::vector<int32_t>(m->values, m->values + n)});
		// Creates an empty copy on the first set of this field.
		std::vector<int32_t> &copy = d.usage_values[field_key(m->uref)];
		// Bounding the start as well as the count keeps a copy at no more than twice
		// HID_MAX_MULTI_USAGES values, whatever index the caller passes.
		uint32_t first = std::min<uint32_t>(m->uref.usage_index, HID_MAX_MULTI_USAGES);
		// Setting 3 values at index 4 of an empty copy grows it to 7, with zeros at 0 to 3. A
		// later, shorter set overwrites its own range and keeps the rest.
		if (copy.size() < first + n)
			copy.resize(first + n);
		std::copy_n(m->values, n, copy.begin() + first);
		return 0;
	}
	case HIDIOCGUSAGES: {
		auto *m = static_cast<hiddev_usage_ref_multi *>(arg);
		uint32_t n = std::min<uint32_t>(m->num_values, HID_MAX_MULTI_USAGES);
		// A fixed readback wins over stored values, whichever field is asked for; entries past its
		// end stay as the caller left them.
		if (!d.readback.empty()) {
			for (uint32_t i = 0; i < n && i < d.readback.size(); i++)
				m->values[i] = d.readback[i];
			return 0;
		}
		// Like the kernel: every requested value from its copy of the report.
		const std::vector<int32_t> &copy = d.usage_values[field_key(m->uref)];
		for (uint32_t i = 0; i < n; i++) {
			// Widened before adding, so a large index cannot wrap round to the start of the copy.
			// With 7 stored values, a request for 4 from index 5 yields copy[5], copy[6], 0, 0.
			size_t at = size_t(m->uref.usage_index) + i;
			m->values[i] = at < copy.size() ? copy[at] : 0;
		}
		return 0;
	}
	case HIDIOCINITREPORT:
		d.init_report_args.push_back(reinterpret_cast<long>(arg));
		return 0;
	}
	return fail(EINVAL);
}

Hiddev::Hiddev(std::shared_ptr<DeviceState> state) : Device(std::move(state)) {}

// Replaces the field list but leaves values stored by earlier set requests.
void Hiddev::set_fields(const std::vector<HiddevField> &fields)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->fields = fields;
}

// An empty vector removes the override, so get requests return the stored values again.
void Hiddev::set_readback(const std::vector<int32_t> &values)
{
	std::lock_guard<std::mutex> hold(state_->lock);
	state_->readback = values;
}

// Returns a snapshot in arrival order; later requests do not change it.
std::vector<UsagesSet> Hiddev::usages_sets() const
{
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->usages_sets;
}

std::vector<long> Hiddev::init_report_args() const
{
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->init_report_args;
}

} // namespace virtual_hid
