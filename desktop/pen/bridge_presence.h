// Whether a bridge runs for the pen: asked of its control socket, the peer's pid read from the kernel.
#ifndef PENDISPLAY_DESKTOP_PEN_BRIDGE_PRESENCE_H
#define PENDISPLAY_DESKTOP_PEN_BRIDGE_PRESENCE_H

#include <string>

struct BridgePresence {
	enum State {
		running,    // a bridge of this user's listens: pid is its process
		none,       // nothing listens
		other_user, // something of another user's listens there
		unknown,    // no folder of this user's alone to ask in
	} state = unknown;
	int pid = 0;
	std::string socket; // the socket asked; empty when none was
	std::string words;  // what was found, for the user
};

// Asks the bridge's socket for the hidraw node of hidraw_fd. A node that is
// no character device (the virtual digitizer's), or no node at all, has no
// name of its own: then any bridge socket of this user's answers for it.
// Only connects and reads SO_PEERCRED: it sends the bridge nothing.
BridgePresence bridge_presence(int hidraw_fd);

// The folder the bridges' sockets appear in, to be watched; empty when none.
std::string bridge_socket_folder();

#endif
