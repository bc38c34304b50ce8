#include "core/transport/qt_serial_link.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

namespace qvr {

QtSerialLink::QtSerialLink(const std::string& path)
    : path_(path), port_(std::make_unique<QSerialPort>()) {
    port_->setPortName(QString::fromStdString(path));
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) fail("cannot open");
}

QtSerialLink::~QtSerialLink() {
    if (port_->isOpen()) port_->close();
}

void QtSerialLink::fail(const std::string& what) const {
    throw BridgePortError(what + " " + path_ + ": " + port_->errorString().toStdString());
}

void QtSerialLink::write(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    port_->clearError();
    const auto size = static_cast<qint64>(bytes.size());
    if (port_->write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        fail("cannot write to");
    }
    // No write time-out: wait until the port has taken every byte.
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(-1)) fail("cannot write to");
    }
}

std::optional<std::uint8_t> QtSerialLink::read_byte(std::chrono::milliseconds timeout) {
    port_->clearError();
    const QDeadlineTimer deadline(timeout.count());
    while (port_->bytesAvailable() == 0) {
        if (!port_->isOpen()) fail("lost");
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
