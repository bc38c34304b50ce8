// The back-end the tool uses: an SC18IM704 UART-to-I2C bridge on the evaluation kit, reached
// through a serial link. One object per user action; it owns its link and closes it when it goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/transport/i2c_driver.h"
#include "core/transport/serial_link.h"

namespace qvr {

class SC18IM704PWJ : public I2cDriver {
public:
    // The bridge's command letters and its own register numbers.
    struct CST {
        static constexpr std::uint8_t CMD_S = 0x53;  // I2C start, also repeated start
        static constexpr std::uint8_t CMD_P = 0x50;  // stop: closes every command sequence
        static constexpr std::uint8_t CMD_R = 0x52;  // read bridge registers (not used)
        static constexpr std::uint8_t CMD_W = 0x57;  // write bridge registers
        static constexpr std::uint8_t CMD_I = 0x49;  // read the GPIO pins
        static constexpr std::uint8_t CMD_O = 0x4F;  // write the GPIO pins (not used)
        static constexpr std::uint8_t CMD_Z = 0x5A;  // power down (not used)

        static constexpr std::uint8_t REG_BRG_0 = 0;
        static constexpr std::uint8_t REG_BRG_1 = 1;
        static constexpr std::uint8_t REG_PORT_CONF_1 = 2;
        static constexpr std::uint8_t REG_PORT_CONF_2 = 3;
        static constexpr std::uint8_t REG_IO_STATE = 4;
        static constexpr std::uint8_t REG_I2C_ADR = 6;
        static constexpr std::uint8_t REG_I2C_CLK_L = 7;
        static constexpr std::uint8_t REG_I2C_CLK_H = 8;
        static constexpr std::uint8_t REG_I2C_TO = 9;
        static constexpr std::uint8_t REG_I2C_STAT = 10;
    };

    // How long each reply byte may take before the exchange is given up.
    static constexpr std::chrono::milliseconds BYTE_TIMEOUT{2000};
    // How long a whole exchange may take, command and reply: far more than the longest reply
    // at 9600 baud needs, so a bridge that answers slowly cannot hold the user for minutes.
    static constexpr std::chrono::milliseconds EXCHANGE_TIMEOUT{2000};
    // After an image, the line must stay quiet this long: a byte then means that a stray byte
    // came before or inside the reply and shifted it.
    static constexpr std::chrono::milliseconds QUIET_LISTEN{50};
    // Stale bytes dropped before an exchange at most; a line that keeps talking is noise.
    static constexpr int DRAIN_LIMIT = 4096;

    // Opens the port by its short name (ttyUSB0, COM3) or a registered simulated port.
    // Throws BridgePortError when the port cannot be opened.
    SC18IM704PWJ(int i2c_address, const std::string& serial_port);
    SC18IM704PWJ(int i2c_address, std::unique_ptr<SerialLink> link);
    ~SC18IM704PWJ() override;

    // Every exchange that expects a reply starts on a line cleared of stale bytes, and is
    // bounded as a whole by EXCHANGE_TIMEOUT.
    // Throw BridgeTimeout when a reply byte is missing (bytes already received are dropped),
    // BridgePortError when the port fails, ValueError for a byte out of 0..255 (nothing sent).
    std::vector<std::uint8_t> read_n_registers(int reg, int n) override;
    // A burst followed by QUIET_LISTEN: BridgeTimeout with cause StrayBytes when the line
    // does not stay quiet.
    std::vector<std::uint8_t> read_image(int reg, int n) override;
    // Listens until the line has been quiet for QUIET_LISTEN (at most EXCHANGE_TIMEOUT),
    // dropping what comes: a late reply still in flight is gone before the next try.
    void settle_line() override;
    std::uint8_t read_register(int reg) override;
    // Never confirmed by the bridge: a write to an absent chip goes unnoticed.
    void write_n_registers(int reg, const std::vector<int>& data) override;
    void write_register(int reg, int data) override;

    // Raw access for the monitoring loop.
    void send_raw(const std::vector<std::uint8_t>& bytes);
    std::uint8_t read_raw_byte();  // BridgeTimeout after BYTE_TIMEOUT
    // Called about every WAIT_SLICE while a reply is awaited, with the time waited so far: a
    // window repaints and says what it waits for, rather than freezing for a whole time bound.
    void set_wait_hook(std::function<void(std::chrono::milliseconds waited)> hook) {
        wait_hook_ = std::move(hook);
    }
    static constexpr std::chrono::milliseconds WAIT_SLICE{100};

    // Configures the bridge's GPIO port so that the chip's interrupt line can be read.
    void gpio_port_setup();
    // The bridge's GPIO pins; bit 0 set means the chip signals new data.
    std::uint8_t gpio_state();

private:
    std::uint8_t address_byte(bool read) const;
    void drain();
    // One reply byte within `wait`, in slices with the wait hook called between them.
    std::optional<std::uint8_t> reply_byte(std::chrono::milliseconds wait);
    // Sends `command` and reads `n` reply bytes, all within EXCHANGE_TIMEOUT.
    std::vector<std::uint8_t> exchange(const std::vector<std::uint8_t>& command, int n);
    std::unique_ptr<SerialLink> link_;
    std::function<void(std::chrono::milliseconds)> wait_hook_;
};

// Where the system keeps a port of this short name: "/dev/ttyUSB0" on Linux and macOS, "COM7"
// as given on Windows. Throws ValueError "Unknown OS" on any other system.
std::string serial_port_path(const std::string& short_name);

}  // namespace qvr
