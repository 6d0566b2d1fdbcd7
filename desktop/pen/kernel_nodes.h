// The kernel's own input nodes of the attached pen, and the bridge's hold on them.
#ifndef PENDISPLAY_DESKTOP_PEN_KERNEL_NODES_H
#define PENDISPLAY_DESKTOP_PEN_KERNEL_NODES_H

#include <string>
#include <vector>

// The /dev/input/eventN nodes the kernel's HID drivers made for the HID
// device of this hidraw node (given by its descriptor), lowest first.
// Empty when there are none or libudev cannot say.
std::vector<std::string> kernel_input_nodes(int hidraw_fd);
// The same for a hidraw node given by its /dev path.
std::vector<std::string> kernel_input_nodes(const std::string &hidraw_node);

// Whether some process holds a node back from every other reader.
enum class NodeHold {
	free,    // its events reach every reader
	held,    // another process holds it (EVIOCGRAB)
	unknown, // it cannot be opened here
};
// Asks by taking the grab for an instant: the only way the kernel answers.
NodeHold node_hold(const std::string &node, std::string &why);

// The bridge's hold on the pen's own nodes. While the bridge writes the
// pen's points to its tablet device, these nodes would move the pointer a
// second time, mapped over the whole desktop.
class KernelNodes {
public:
	KernelNodes() = default;
	~KernelNodes() { release(false); }
	KernelNodes(const KernelNodes &) = delete;
	KernelNodes &operator=(const KernelNodes &) = delete;

	// Holds back every kernel node of this hidraw node's device, saying on
	// standard error what it held and what it could not.
	void hold(int hidraw_fd);
	// Lets them go: they move the pointer again. Said unless the nodes
	// went with the pen.
	void release(bool say = true);
	bool holding() const { return !held_.empty(); }

private:
	struct Held {
		std::string node;
		int fd;
	};
	std::vector<Held> held_;
};

#endif
