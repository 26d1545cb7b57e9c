// The communications menu: the plotter's port and its serial line (speed,
// data bits, parity, stop bits), the time-out, the XON and XOFF characters and
// the handshaking protocol, with its own "Current Settings" panel. The port
// list shows beside it the device file each port name stands for.
#pragma once

namespace kestrova {

// Runs the menu until Esc; every value stored sets the changes-made flag.
void communicationsMenu();

// Whether the protocol list offers "Buffer Query" (settings value 5).
bool bufferQueryOffered();

}  // namespace kestrova
