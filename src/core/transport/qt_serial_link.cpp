#include "core/transport/qt_serial_link.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

namespace qvr {

namespace {

// Writes wait as long as a reply byte may: an adapter that takes nothing for that long has
// stalled.
constexpr int kWriteTimeoutMs = 2000;

bool mentions(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

LinkFailure QtSerialLink::cause_of(int serial_port_error, const std::string& text, bool opening) {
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

QtSerialLink::QtSerialLink(const std::string& path)
    : path_(path), port_(std::make_unique<QSerialPort>()) {
    port_->setPortName(QString::fromStdString(path));
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) fail("cannot open", true);
}

QtSerialLink::~QtSerialLink() {
    if (port_->isOpen()) port_->close();
}

void QtSerialLink::fail(const std::string& what, bool opening) const {
    const std::string text = port_->errorString().toStdString();
    throw BridgePortError(what + " " + path_ + ": " + text,
                          cause_of(port_->error(), text, opening));
}

void QtSerialLink::write(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    port_->clearError();
    const auto size = static_cast<qint64>(bytes.size());
    if (port_->write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        fail("cannot write to");
    }
    // Wait until the port has taken every byte, but not for ever: a stalled adapter is a
    // connection failure, not a hang.
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (port_->bytesToWrite() > 0) {
        const auto remaining = deadline.remainingTime();
        if (port_->waitForBytesWritten(static_cast<int>(remaining > 0 ? remaining : 0))) continue;
        const auto error = port_->error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
            fail("cannot write to");
        if (deadline.hasExpired())
            throw BridgePortError("cannot write to " + path_ + ": the adapter took no bytes for 2 s",
                                  LinkFailure::WriteStalled);
    }
}

std::optional<std::uint8_t> QtSerialLink::read_byte(std::chrono::milliseconds timeout) {
    port_->clearError();
    const QDeadlineTimer deadline(timeout.count());
    while (port_->bytesAvailable() == 0) {
        if (!port_->isOpen())
            throw BridgePortError("lost " + path_ + ": the port closed", LinkFailure::Unplugged);
        const auto remaining = deadline.remainingTime();
        if (!port_->waitForReadyRead(static_cast<int>(remaining > 0 ? remaining : 0))) {
            const auto error = port_->error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                fail("cannot read from");
            }
            if (deadline.hasExpired()) return std::nullopt;
        }
    }
    char byte = 0;
    if (port_->read(&byte, 1) != 1) fail("cannot read from");
    return static_cast<std::uint8_t>(byte);
}

}  // namespace qvr
