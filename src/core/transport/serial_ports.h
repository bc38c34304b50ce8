// The system's serial ports and the filter that keeps only the kit's USB-serial adapter.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvr {

// USB ids of the adapter that drives the kit's bridge.
inline constexpr int USB_TO_I2C_VID = 1027;
inline constexpr int USB_TO_I2C_PID = 24577;

struct SerialPortInfo {
    SerialPortInfo(std::string name, std::optional<int> vid = std::nullopt,
                   std::optional<int> pid = std::nullopt, std::string desc = {},
                   std::string serial = {})
        : short_name(std::move(name)),
          vendor_id(vid),
          product_id(pid),
          description(std::move(desc)),
          serial_number(std::move(serial)) {}

    std::string short_name;  // device name without its folder: COM3, ttyUSB0
    std::optional<int> vendor_id, product_id;
    std::string description;    // as the system describes the device; may be empty
    std::string serial_number;  // the adapter's own serial number; may be empty
};

// The system's ports in enumeration order, followed by the registered simulated ports, which
// carry the adapter's ids because they stand in for it.
std::vector<SerialPortInfo> list_serial_ports();

// Short names of the adapter's ports in the given order; of every port when `all` is set.
std::vector<std::string> adapter_port_names(const std::vector<SerialPortInfo>& ports, bool all);
// The same ports with everything known of them.
std::vector<SerialPortInfo> adapter_ports(const std::vector<SerialPortInfo>& ports, bool all);

}  // namespace qvr
