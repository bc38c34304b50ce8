#include "core/transport/serial_ports.h"

#include <QSerialPortInfo>

#include "core/transport/serial_link_factory.h"

namespace qvr {

std::vector<SerialPortInfo> list_serial_ports() {
    std::vector<SerialPortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortInfo port{info.portName().toStdString(), std::nullopt, std::nullopt,
                            info.description().toStdString(), info.serialNumber().toStdString()};
        if (info.hasVendorIdentifier()) port.vendor_id = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.product_id = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    for (const std::string& name : simulated_port_names()) {
        ports.push_back({name, USB_TO_I2C_VID, USB_TO_I2C_PID, "Simulated evaluation kit", ""});
    }
    return ports;
}

std::vector<SerialPortInfo> adapter_ports(const std::vector<SerialPortInfo>& ports, bool all) {
    std::vector<SerialPortInfo> kept;
    for (const SerialPortInfo& port : ports) {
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
