// The plain C interface between the core and the system's serial ports. Qt SerialPort sits on
// the far side of it (src/serial), so that a program that never opens a real port never loads
// Qt: the window links that side in, the command line and the Python module load it
// (libqvr62471-serial.so) the first time they open a port or list the ports.
#pragma once

#include <cstddef>

extern "C" {

struct QvrSerialFailure {
    int cause;        // a qvr::LinkFailure
    char text[512];   // what failed and the system's words, for the user
};

struct QvrSerialApi {
    int version;  // QVR_SERIAL_API_VERSION of the side that built the table
    // The port at `path`, at 9600 baud, 8N1, no flow control; null with `failure` filled.
    void* (*open)(const char* path, QvrSerialFailure* failure);
    void (*close)(void* port);
    // Hands every byte to the port within 2 s; 0, or -1 with `failure` filled.
    int (*write)(void* port, const unsigned char* bytes, std::size_t count,
                 QvrSerialFailure* failure);
    // Waits up to `timeout_ms` for one byte: 1 with the byte, 0 when none came, -1 with
    // `failure` filled.
    int (*read_byte)(void* port, int timeout_ms, unsigned char* byte, QvrSerialFailure* failure);
    // Calls `each` for every serial port of the system, in enumeration order; vid and pid are
    // -1 when unknown.
    void (*list_ports)(void* context,
                       void (*each)(void* context, const char* name, int vid, int pid,
                                    const char* description, const char* serial_number));
};

#define QVR_SERIAL_API_VERSION 1
#define QVR_SERIAL_API_SYMBOL "qvr62471_serial_api"

// Defined by the serial side.
const QvrSerialApi* qvr62471_serial_api();
}
