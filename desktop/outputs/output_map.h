// Which output the bridge maps the pen onto, and the re-mapping and rotation of the library's points onto it.
#ifndef PENDISPLAY_DESKTOP_OUTPUTS_OUTPUT_MAP_H
#define PENDISPLAY_DESKTOP_OUTPUTS_OUTPUT_MAP_H

#include <string>
#include <vector>

#include "outputs/rect.h"
#include "outputs/x_screen.h"

// How an output shows the desktop, as RandR names it: left is the picture
// turned a quarter counter-clockwise (the panel turned clockwise to read it).
enum class OutputRotation { normal,
			    left,
			    inverted,
			    right };
// RandR's rotation in degrees counter-clockwise (0, 90, 180, 270).
OutputRotation rotation_of_degrees(int degrees);
const char *rotation_name(OutputRotation r);

// Takes a point the library mapped onto its rectangle to the same place of
// the pen's panel on another rectangle, turned as the output is turned.
// The library truncates, so its pixel p stands for the panel from p up to
// p + 1: its centre, p + 1/2, is what is scaled. Turned, that pixel is
// n - 1 - p of a side of n pixels (its far edge the lower one), so a turn
// mirrors the pixels exactly; the library's edge pixels stay on the
// output's edges whatever the sizes.
class OutputMap {
public:
	// edges: the library's edge pixels onto the output's edge pixels, or
	// every pixel by its centre alone (a map onto finer steps of the same
	// pixels, where an edge pixel's centre is no edge).
	enum class Edges { kept,
			   centred };
	OutputMap() = default;
	OutputMap(const Rect &from, const Rect &to, OutputRotation rotation, Edges edges = Edges::kept)
		: from_(from), to_(to), rotation_(rotation), edges_(edges) {}
	// False when either rectangle is empty: points are then left alone.
	bool active() const { return !from_.empty() && !to_.empty(); }
	void map(int x, int y, int &out_x, int &out_y) const;
	const Rect &from() const { return from_; }
	const Rect &to() const { return to_; }
	OutputRotation rotation() const { return rotation_; }
	Edges edges() const { return edges_; }

private:
	Rect from_, to_;
	OutputRotation rotation_ = OutputRotation::normal;
	Edges edges_ = Edges::kept;
};

// The output the bridge maps onto: the one asked for by --output while it
// is connected and shows a picture, otherwise the library's own.
struct OutputChoice {
	std::string name;       // empty when RandR names no output at the library's rectangle
	bool requested = false; // the output of --output
	Rect rect;              // on the desktop
	OutputRotation rotation = OutputRotation::normal;
	int mm_width = 0, mm_height = 0; // on the desktop's axes (turned with the output)
	OutputMap map;
};
OutputChoice choose_output(const Rect &library, const std::vector<XOutput> &outputs, const std::string &requested);
// Why the output of --output cannot take the pen; empty when it can.
std::string output_problem(const std::vector<XOutput> &outputs, const std::string &name);
// The choice in words, for the bridge's log: "DUMMY2 1280x1024+3840+0, turned left, chosen by --output".
std::string describe(const OutputChoice &c);

#endif
