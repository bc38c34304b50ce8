#include "serial/qt_serial_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/transport/serial_seam.h"

namespace qvr::serial {

namespace {

// Writes wait as long as a reply byte may: an adapter that takes nothing for that long has
// stalled.
constexpr int kWriteTimeoutMs = 2000;

bool mentions(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// QSerialPort wants an application object, though no event loop runs for it. A program with
// none (the command line, a Python script) gets one that lives as long as the process. Qt then
// takes the user's locale; numbers stay read and printed with a point whatever it is.
void ensure_application() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance()) return;
        static int argc = 1;
        static char name[] = "qvr62471";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);  // NOLINT: kept for the life of the process
        std::setlocale(LC_NUMERIC, "C");
    });
}

void fill(QvrSerialFailure* failure, LinkFailure cause, const std::string& text) {
    if (!failure) return;
    failure->cause = static_cast<int>(cause);
    const std::size_t n = std::min(text.size(), sizeof failure->text - 1);
    std::memcpy(failure->text, text.data(), n);
    failure->text[n] = '\0';
}

struct Port {
    std::string path;
    QSerialPort port;
};

void fail(Port& p, const std::string& what, bool opening, QvrSerialFailure* failure) {
    const std::string text = p.port.errorString().toStdString();
    fill(failure, cause_of(p.port.error(), text, opening), what + " " + p.path + ": " + text);
}

void* open_port(const char* path, QvrSerialFailure* failure) {
    ensure_application();
    auto p = std::make_unique<Port>();
    p->path = path;
    p->port.setPortName(QString::fromStdString(p->path));
    p->port.setBaudRate(QSerialPort::Baud9600);
    p->port.setDataBits(QSerialPort::Data8);
    p->port.setParity(QSerialPort::NoParity);
    p->port.setStopBits(QSerialPort::OneStop);
    p->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!p->port.open(QIODevice::ReadWrite)) {
        fail(*p, "cannot open", true, failure);
        return nullptr;
    }
    return p.release();
}

void close_port(void* handle) {
    auto* p = static_cast<Port*>(handle);
    if (p && p->port.isOpen()) p->port.close();
    delete p;
}

int write_bytes(void* handle, const unsigned char* bytes, std::size_t count,
                QvrSerialFailure* failure) {
    auto& p = *static_cast<Port*>(handle);
    if (count == 0) return 0;
    p.port.clearError();
    const auto size = static_cast<qint64>(count);
    if (p.port.write(reinterpret_cast<const char*>(bytes), size) != size) {
        fail(p, "cannot write to", false, failure);
        return -1;
    }
    // Wait until the port has taken every byte, but not for ever: a stalled adapter is a
    // connection failure, not a hang.
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (p.port.bytesToWrite() > 0) {
        const auto remaining = deadline.remainingTime();
        if (p.port.waitForBytesWritten(static_cast<int>(remaining > 0 ? remaining : 0))) continue;
        const auto error = p.port.error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            fail(p, "cannot write to", false, failure);
            return -1;
        }
        if (deadline.hasExpired()) {
            fill(failure, LinkFailure::WriteStalled,
                 "cannot write to " + p.path + ": the adapter took no bytes for 2 s");
            return -1;
        }
    }
    return 0;
}

int read_one(void* handle, int timeout_ms, unsigned char* byte, QvrSerialFailure* failure) {
    auto& p = *static_cast<Port*>(handle);
    p.port.clearError();
    const QDeadlineTimer deadline(timeout_ms);
    while (p.port.bytesAvailable() == 0) {
        if (!p.port.isOpen()) {
            fill(failure, LinkFailure::Unplugged, "lost " + p.path + ": the port closed");
            return -1;
        }
        const auto remaining = deadline.remainingTime();
        if (!p.port.waitForReadyRead(static_cast<int>(remaining > 0 ? remaining : 0))) {
            const auto error = p.port.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                fail(p, "cannot read from", false, failure);
                return -1;
            }
            if (deadline.hasExpired()) return 0;
        }
    }
    char c = 0;
    if (p.port.read(&c, 1) != 1) {
        fail(p, "cannot read from", false, failure);
        return -1;
    }
    *byte = static_cast<unsigned char>(c);
    return 1;
}

void list_ports(void* context, void (*each)(void*, const char*, int, int, const char*,
                                           const char*)) {
    ensure_application();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        each(context, info.portName().toStdString().c_str(),
             info.hasVendorIdentifier() ? info.vendorIdentifier() : -1,
             info.hasProductIdentifier() ? info.productIdentifier() : -1,
             info.description().toStdString().c_str(), info.serialNumber().toStdString().c_str());
    }
}

const QvrSerialApi kApi = {QVR_SERIAL_API_VERSION, open_port, close_port, write_bytes, read_one,
                           list_ports};

}  // namespace

LinkFailure cause_of(int serial_port_error, const std::string& text, bool opening) {
    const auto error = static_cast<QSerialPort::SerialPortError>(serial_port_error);
    // The system's words tell "in use" from "not allowed": Qt reports both as a permission
    // error (a held lock file, or EBUSY from an exclusive open).
    const bool busy = mentions(text, "busy") || mentions(text, "locking") ||
                      mentions(text, "already open") || mentions(text, "in use");
    if (opening) {
        if (error == QSerialPort::DeviceNotFoundError) return LinkFailure::NoSuchPort;
        if (busy || error == QSerialPort::OpenError) return LinkFailure::PortBusy;
        if (error == QSerialPort::PermissionError) return LinkFailure::PermissionDenied;
        return LinkFailure::PortError;
    }
    // An adapter pulled out of an open port shows as a resource error, or as whatever the
    // next system call on the vanished device says ("Inappropriate ioctl for device",
    // "No such device", "No such file or directory", "Input/output error").
    if (error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError ||
        error == QSerialPort::NotOpenError || mentions(text, "Inappropriate ioctl") ||
        mentions(text, "No such device") || mentions(text, "No such file or directory") ||
        mentions(text, "Input/output error"))
        return LinkFailure::Unplugged;
    return LinkFailure::PortError;
}

}  // namespace qvr::serial

extern "C" __attribute__((visibility("default"))) const QvrSerialApi* qvr62471_serial_api() {
    return &qvr::serial::kApi;
}
