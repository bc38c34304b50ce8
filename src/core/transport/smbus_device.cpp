/*
 * Reads and writes single device registers over a Linux I2C bus, one kernel call per transaction.
 * open_smbus hands an open descriptor to a device object, whose reads and writes share one path:
 * select the target address if it changed, then run the transfer. A failed system call becomes a
 * ConnectionError carrying the system's reason. On other systems open_smbus only throws. The
 * object remembers the selected address without a lock, so calls on one object must not overlap.
 */
#include "core/transport/smbus_device.h"

#include <string>
#include <utility>

#include "core/transport/connection_error.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace qvr {

#if defined(__linux__)

namespace {

class LinuxSmbus final : public SmbusDevice {
public:
    LinuxSmbus(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // The object owns the descriptor from construction on; copying is deleted because two owners
    // would close it twice.
    ~LinuxSmbus() override { ::close(fd_); }
    LinuxSmbus(const LinuxSmbus&) = delete;
    LinuxSmbus& operator=(const LinuxSmbus&) = delete;

    std::uint8_t read_byte_data(int address, std::uint8_t command) override {
        i2c_smbus_data data{};
        transfer(address, I2C_SMBUS_READ, command, data, "reading");
        return data.byte;
    }

    void write_byte_data(int address, std::uint8_t command, std::uint8_t value) override {
        i2c_smbus_data data{};
        data.byte = value;
        transfer(address, I2C_SMBUS_WRITE, command, data, "writing");
    }

private:
    void transfer(int address, std::uint8_t direction, std::uint8_t command, i2c_smbus_data& data,
                  const char* what) {
        // The kernel keeps the target address per open file: set it only when it changes.
        if (address != selected_) {
            if (::ioctl(fd_, I2C_SLAVE, static_cast<long>(address)) < 0) {
                fail("selecting device", address, command);
            }
            // Recorded only after the kernel accepted the address, so a failed selection is tried
            // again on the next call.
            selected_ = address;
        }
        i2c_smbus_ioctl_data args{};
        args.read_write = direction;
        args.command = command;
        args.size = I2C_SMBUS_BYTE_DATA;
        args.data = &data;
        if (::ioctl(fd_, I2C_SMBUS, &args) < 0) fail(what, address, command);
    }

    [[noreturn]] void fail(const char* what, int address, std::uint8_t command) const {
        // Saved first, because building the message may itself change errno.
        const int err = errno;
        throw ConnectionError(path_ + ": " + what + " register " + std::to_string(command) +
                              " of device " + std::to_string(address) +
                              " failed: " + std::strerror(err));
    }

    int fd_;
    std::string path_;
    // -1 matches no 7-bit address, so the first transfer selects its device.
    int selected_ = -1;
};

}  // namespace

std::unique_ptr<SmbusDevice> open_smbus(int bus) {
    const std::string path = "/dev/i2c-" + std::to_string(bus);
    // O_CLOEXEC keeps the bus from leaking into programs this process starts.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw ConnectionError("cannot open " + path + ": " + std::strerror(err) +
                              " (is I2C enabled and the i2c-dev module loaded?)");
    }
    return std::make_unique<LinuxSmbus>(fd, path);
}

#else

std::unique_ptr<SmbusDevice> open_smbus(int bus) {
    throw ConnectionError("I2C bus " + std::to_string(bus) +
                          " cannot be reached: the SMBus back-end needs Linux's i2c-dev device");
}

#endif

}  // namespace qvr
