// The desktop's own tablet panel beside the bridge: which of the two holds the tablet's pressure curve and calibration.
#ifndef PENDISPLAY_DESKTOP_COMPOSITORS_PANEL_KEYS_H
#define PENDISPLAY_DESKTOP_COMPOSITORS_PANEL_KEYS_H

#include <memory>
#include <string>
#include <vector>

#include "compositors/compositor.h"

// mutter and KWin apply their panel's keys to every tablet, the bridge's
// included, on top of what the bridge writes. A key at its neutral value
// changes nothing, and the profile's stage applies; a key the user moved
// away from it holds, and the bridge sets its own stage aside, so that one
// curve and one calibration apply and the user's choice is never
// overwritten.
struct PanelOwners {
	bool curve = false;       // the desktop bends the pressure: the bridge writes its range, unbent
	bool calibration = false; // the desktop moves the positions: the bridge writes them uncalibrated
	bool rotation = false;    // the desktop turns the tablet: the bridge writes it unturned
	bool read = false;        // false: the keys could not be read (words say why)
	std::string words;        // one line for the bridge's log: which holds, by which key
	bool operator==(const PanelOwners &) const = default;
};

// The panel's keys for the tablet under this compositor (Compositor::name():
// "mutter" reads GNOME's GSettings, "KWin" the device's properties); under
// another compositor the profile's stages apply.
PanelOwners panel_owners(const char *compositor, const TabletDevice &tablet);

// The compositor, its fd() also readable when the desktop saves its panel's
// settings (GNOME's in dconf's database, KWin's in kcminputrc), so that a
// change made in the panel while the bridge runs is read at once, and
// nothing is asked while nothing changes.
class PanelWatch : public Compositor {
public:
	explicit PanelWatch(std::unique_ptr<Compositor> compositor);
	~PanelWatch() override;
	PanelWatch(const PanelWatch &) = delete;
	PanelWatch &operator=(const PanelWatch &) = delete;
	const char *name() const override { return inner_->name(); }
	bool outputs(std::vector<CompositorOutput> &out, std::string &error) override
	{
		return inner_->outputs(out, error);
	}
	bool map_tablet(const TabletDevice &tablet, const CompositorOutput &output, std::string &said) override
	{
		return inner_->map_tablet(tablet, output, said);
	}
	bool rounds_to_output() const override { return inner_->rounds_to_output(); }
	int fd() const override;
	// The compositor's own notices; a save of the panel's settings is kept
	// for saved().
	bool changed() override;
	// True once after the panel's settings were saved.
	bool saved();
	// Watches the folders that came since (dconf's shared memory comes
	// with the first read of a setting).
	void follow();

private:
	void watch_folders();
	std::unique_ptr<Compositor> inner_;
	int epoll_ = -1, inotify_ = -1;
	mutable int inner_fd_ = -1; // the compositor's descriptor in epoll_: it may change as it reconnects
	std::string config_;        // $XDG_CONFIG_HOME, else ~/.config
	bool saved_ = false;
};

// mutter and KWin wrapped in a PanelWatch; another compositor (or none) as it is.
std::unique_ptr<Compositor> watch_panel(std::unique_ptr<Compositor> compositor);

// GNOME's stylus settings for a tool without a serial number on a tablet
// with these ids: /org/gnome/desktop/peripherals/stylus/default-VVVV:PPPP/.
std::string gnome_stylus_path(uint16_t vendor, uint16_t product);

// Whether the panel's values are the neutral ones, as the desktop hands
// them over: GNOME's pressure-curve [0, 0, 100, 100] and area [0, 0, 0, 0];
// KWin's calibrationMatrix the 4x4 identity and its outputArea the whole
// output, (0, 0, 1, 1). A value of another length is not neutral.
bool gnome_curve_neutral(const std::vector<double> &curve);
bool gnome_area_neutral(const std::vector<double> &area);
bool kwin_matrix_neutral(const std::vector<double> &matrix);
bool kwin_area_neutral(const std::vector<double> &area);

#endif
