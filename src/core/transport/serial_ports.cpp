/*
 * Builds the port list from the system's ports followed by the simulated ones, and narrows it to
 * the kit's adapter by USB ids.
 */
#include "core/transport/serial_ports.h"

#include "core/transport/serial_link_factory.h"
#include "core/transport/system_serial.h"

namespace qvr {

std::vector<SerialPortInfo> list_serial_ports() {
    std::vector<SerialPortInfo> ports;
    // The callback captures nothing, so the vector travels through the context pointer and is cast
    // back inside.
    system_serial_api().list_ports(
        &ports, [](void* context, const char* name, int vid, int pid, const char* description,
                   const char* serial_number) {
            SerialPortInfo port{name, std::nullopt, std::nullopt, description, serial_number};
            // A negative id means the port has none, and the field stays empty.
            if (vid >= 0) port.vendor_id = vid;
            if (pid >= 0) port.product_id = pid;
            static_cast<std::vector<SerialPortInfo>*>(context)->push_back(std::move(port));
        });
    for (const std::string& name : simulated_port_names()) {
        // Given the adapter's own ids so that simulated ports pass the filter in adapter_ports().
        ports.push_back({name, USB_TO_I2C_VID, USB_TO_I2C_PID, "Simulated evaluation kit", ""});
    }
    return ports;
}

std::vector<SerialPortInfo> adapter_ports(const std::vector<SerialPortInfo>& ports, bool all) {
    std::vector<SerialPortInfo> kept;
    for (const SerialPortInfo& port : ports) {
        // An empty id never equals a number, so ports without USB ids are kept only when all is
        // set.
        if (all || (port.vendor_id == USB_TO_I2C_VID && port.product_id == USB_TO_I2C_PID)) {
            kept.push_back(port);
        }
    }
    return kept;
}

std::vector<std::string> adapter_port_names(const std::vector<SerialPortInfo>& ports, bool all) {
    std::vector<std::string> names;
    for (const SerialPortInfo& port : adapter_ports(ports, all)) names.push_back(port.short_name);
    return names;
}

}  // namespace qvr
