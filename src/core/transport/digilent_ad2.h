// Drives the chip's I2C bus with a Digilent AD2 instrument through its WaveForms runtime library.
// The library is loaded only when an object is built, so the tool builds and runs without it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/transport/connection_error.h"
#include "core/transport/i2c_driver.h"

namespace qvr {

// The instrument's runtime library, loaded at run time, with the functions this tool calls.
// Handles are 32-bit integers; the library returns a success flag that the tool does not use.
class DwfLibrary {
public:
    using DeviceConfigOpen = int (*)(int device_index, int config_index, int* device);
    using AnalogIOChannelNodeSet = int (*)(int device, int channel, int node, double value);
    using AnalogIOEnableSet = int (*)(int device, int master_enable);
    using DigitalI2cRateSet = int (*)(int device, double hertz);
    using DigitalI2cPinSet = int (*)(int device, int pin);
    using DigitalI2cClear = int (*)(int device, int* bus_free);
    using DigitalI2cWriteRead = int (*)(int device, int address_byte, const unsigned char* tx,
                                        int tx_count, unsigned char* rx, int rx_count, int* nak);
    using DigitalI2cWrite = int (*)(int device, int address_byte, const unsigned char* tx,
                                    int tx_count, int* nak);
    using DeviceCloseAll = int (*)();

    // Loads the library at `path` (a name the system's loader searches, or a full path) and
    // resolves every function. Throws ConnectionError with the loader's text when either fails.
    static std::shared_ptr<DwfLibrary> load(const std::string& path);
    // Where the system keeps it: dwf.dll on Windows, the dwf framework on macOS, libdwf.so else.
    static std::string default_path();

    ~DwfLibrary();
    DwfLibrary(const DwfLibrary&) = delete;
    DwfLibrary& operator=(const DwfLibrary&) = delete;

    DeviceConfigOpen FDwfDeviceConfigOpen = nullptr;
    AnalogIOChannelNodeSet FDwfAnalogIOChannelNodeSet = nullptr;
    AnalogIOEnableSet FDwfAnalogIOEnableSet = nullptr;
    DigitalI2cRateSet FDwfDigitalI2cRateSet = nullptr;
    DigitalI2cPinSet FDwfDigitalI2cSclSet = nullptr;
    DigitalI2cPinSet FDwfDigitalI2cSdaSet = nullptr;
    DigitalI2cClear FDwfDigitalI2cClear = nullptr;
    DigitalI2cWriteRead FDwfDigitalI2cWriteRead = nullptr;
    DigitalI2cWrite FDwfDigitalI2cWrite = nullptr;
    DeviceCloseAll FDwfDeviceCloseAll = nullptr;

private:
    explicit DwfLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// How the instrument is wired to the chip.
struct DigilentAD2Settings {
    int scl_pin = 0;  // the instrument's digital line on the chip's SCL
    int sda_pin = 1;  // ... and on SDA
    // Volts of the instrument's positive supply for the chip, 0.5 to 5.0; none leaves it alone.
    std::optional<double> psu = std::nullopt;
    // The runtime library to load; only the constructor that loads one uses it.
    std::string library = DwfLibrary::default_path();
};

class DigilentAD2 : public I2cDriver {
public:
    using Settings = DigilentAD2Settings;

    struct CST {
        struct ANALOGIO {
            static constexpr int PSU_POS_CH = 0;   // channel of the positive supply
            static constexpr int PSU_NEG_CH = 1;   // negative supply (not used)
            static constexpr int PSU_ENABLE = 0;   // node "enable" of a supply channel
            static constexpr int PSU_VOLTAGE = 1;  // node "voltage" of a supply channel
        };
    };

    static constexpr double I2C_RATE_HZ = 100000.0;
    static constexpr double PSU_MIN = 0.5;
    static constexpr double PSU_MAX = 5.0;

    // Loads settings.library, opens the first instrument, powers the chip when settings.psu is
    // given, and sets up the bus. The device is closed again when this object goes.
    // Throws InvalidArgument for a supply outside PSU_MIN..PSU_MAX (before loading anything),
    // ConnectionError when the library or the instrument cannot be opened or the bus is stuck.
    explicit DigilentAD2(int i2c_address, const Settings& settings = {},
                         Clock& clock = SystemClock::instance());
    // Uses an instrument the caller opened on a loaded library; closing it stays the caller's.
    DigilentAD2(int i2c_address, std::shared_ptr<DwfLibrary> library, int device,
                const Settings& settings = {}, Clock& clock = SystemClock::instance());
    ~DigilentAD2() override;

    // Throw ConnectionError when the chip does not acknowledge, ValueError for a byte out of
    // 0..255 (nothing sent).
    std::vector<std::uint8_t> read_n_registers(int reg, int n) override;
    std::uint8_t read_register(int reg) override;
    void write_n_registers(int reg, const std::vector<int>& data) override;
    void write_register(int reg, int data) override;

    // Closes every instrument the library holds open; this object is of no further use.
    void close_interface();

    int device() const { return device_; }

private:
    void set_up(const Settings& settings);
    const DwfLibrary& lib() const;
    int address_byte() const;

    std::shared_ptr<DwfLibrary> lib_;
    int device_ = 0;
    bool owns_device_ = false;
    bool closed_ = false;
    Clock& clock_;
};

}  // namespace qvr
