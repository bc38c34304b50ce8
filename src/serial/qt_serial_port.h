// The serial side of serial_seam.h: the system's serial ports through Qt SerialPort.
#pragma once

#include <string>

#include "core/transport/serial_link.h"

namespace qvr::serial {

// The cause of a port failure, from QSerialPort's error (a QSerialPort::SerialPortError) and
// its text. `opening`: the port failed to open, rather than failing while open.
LinkFailure cause_of(int serial_port_error, const std::string& error_text, bool opening);

}  // namespace qvr::serial
