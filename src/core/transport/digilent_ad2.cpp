/*
 * Drives the I2C bus through a Digilent AD2 instrument, loading the WaveForms runtime while the
 * program runs and calling it through function pointers. Construction checks the supply setting,
 * gets a library and a device, and lets set_up power the chip if asked and test the bus. A
 * transfer first passes lib(), which refuses once the interface is closed, then checks its bytes,
 * makes one runtime call, pauses and looks at the NAK result. Single-register calls are bursts of
 * one.
 */
#include "core/transport/digilent_ad2.h"

#include <chrono>
#include <cmath>
#include <type_traits>
#include <utility>

#include "core/errors.h"
#include "core/transport/checked_byte.h"
#include "core/number_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qvr {

namespace {

using namespace std::chrono_literals;
using ANALOGIO = DigilentAD2::CST::ANALOGIO;

// Lets the supply settle before the bus is set up on a freshly powered chip.
constexpr auto SUPPLY_SETTLE = 200ms;
// Lets the instrument's bus settle after the check.
constexpr auto BUS_SETTLE = 1s;
// Gives the chip time after every transfer.
constexpr auto TRANSFER_PAUSE = 100ms;

void* open_library(const std::string& path, std::string& error) {
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h)
        error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
#else
    // RTLD_NOW resolves the functions the library needs while it loads, so a missing one is
    // reported here and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookup for other libraries.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) error = dlerror();
    return h;
#endif
}

void* find_symbol(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void close_library(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// The supply is checked before anything is loaded, so a wrong value is reported as such even
// on a machine without the instrument.
void check_psu(const DigilentAD2::Settings& s) {
    if (!s.psu) return;
    // The range test is negated as a whole so that NaN is refused too: both comparisons are false
    // for it, while a test for "below or above" would let it through.
    if (!(*s.psu >= DigilentAD2::PSU_MIN && *s.psu <= DigilentAD2::PSU_MAX)) {
        throw InvalidArgument("AD2 supply voltage must be between 0.5 and 5.0 V, not " +
                              shortest_float_text(*s.psu));
    }
}

}  // namespace

std::shared_ptr<DwfLibrary> DwfLibrary::load(const std::string& path) {
    std::string error;
    void* handle = open_library(path, error);
    if (!handle) throw ConnectionError("AD2: cannot load the WaveForms runtime: " + error);
    // The object takes the handle before any function is looked up, so when resolve throws, the
    // destructor unloads the library again.
    std::shared_ptr<DwfLibrary> lib(new DwfLibrary(handle));
    auto resolve = [&](auto& fn, const char* name) {
        void* address = find_symbol(handle, name);
        if (!address) throw ConnectionError("AD2: " + path + " has no function " + name);
        // The target type comes from the member itself; the reference that auto& adds has to be
        // removed first. Nothing compares that signature with the library's, so the member
        // declarations must match the runtime's functions exactly.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(address);
    };
    resolve(lib->FDwfDeviceConfigOpen, "FDwfDeviceConfigOpen");
    resolve(lib->FDwfAnalogIOChannelNodeSet, "FDwfAnalogIOChannelNodeSet");
    resolve(lib->FDwfAnalogIOEnableSet, "FDwfAnalogIOEnableSet");
    resolve(lib->FDwfDigitalI2cRateSet, "FDwfDigitalI2cRateSet");
    resolve(lib->FDwfDigitalI2cSclSet, "FDwfDigitalI2cSclSet");
    resolve(lib->FDwfDigitalI2cSdaSet, "FDwfDigitalI2cSdaSet");
    resolve(lib->FDwfDigitalI2cClear, "FDwfDigitalI2cClear");
    resolve(lib->FDwfDigitalI2cWriteRead, "FDwfDigitalI2cWriteRead");
    resolve(lib->FDwfDigitalI2cWrite, "FDwfDigitalI2cWrite");
    resolve(lib->FDwfDeviceCloseAll, "FDwfDeviceCloseAll");
    return lib;
}

std::string DwfLibrary::default_path() {
#if defined(_WIN32)
    return "dwf.dll";
#elif defined(__APPLE__)
    return "/Library/Frameworks/dwf.framework/dwf";
#else
    return "libdwf.so";
#endif
}

// Unloading makes every resolved function pointer invalid. Users share the library through
// shared_ptr, so this runs only after the last of them has let go.
DwfLibrary::~DwfLibrary() {
    close_library(handle_);
}

DigilentAD2::DigilentAD2(int i2c_address, const Settings& settings, Clock& clock)
    : I2cDriver(i2c_address), clock_(clock) {
    check_psu(settings);
    lib_ = DwfLibrary::load(settings.library);
    // The first instrument found, in the configuration that offers the digital I/O.
    lib_->FDwfDeviceConfigOpen(-1, 3, &device_);
    if (device_ == 0) {
        throw ConnectionError(
            "AD2: no instrument could be opened (none attached, or another program holds it).");
    }
    owns_device_ = true;
    // When a constructor throws, the object's own destructor does not run, so a failing set_up has
    // to be handled here or the device would stay open.
    try {
        set_up(settings);
    } catch (...) {
        // Nobody else can reach the instrument we opened: let it go.
        lib_->FDwfDeviceCloseAll();
        throw;
    }
}

// Works on a device that the caller opened. If set_up throws, it is not closed here, unlike in the
// other constructor.
DigilentAD2::DigilentAD2(int i2c_address, std::shared_ptr<DwfLibrary> library, int device,
                         const Settings& settings, Clock& clock)
    : I2cDriver(i2c_address), lib_(std::move(library)), device_(device), clock_(clock) {
    check_psu(settings);
    if (!lib_) throw InvalidArgument("DigilentAD2 needs a loaded WaveForms library");
    set_up(settings);
}

DigilentAD2::~DigilentAD2() {
    // Frees the instrument for the next action; one that the caller handed in stays open.
    if (owns_device_ && !closed_) lib_->FDwfDeviceCloseAll();
}

void DigilentAD2::set_up(const Settings& s) {
    // The voltage is set before the master enable, so the output is switched on with the requested
    // value already in place. Without a psu setting the supply is left alone and the settling
    // pause is skipped.
    if (s.psu) {
        lib_->FDwfAnalogIOChannelNodeSet(device_, ANALOGIO::PSU_POS_CH, ANALOGIO::PSU_ENABLE, 1.0);
        lib_->FDwfAnalogIOChannelNodeSet(device_, ANALOGIO::PSU_POS_CH, ANALOGIO::PSU_VOLTAGE,
                                         *s.psu);
        lib_->FDwfAnalogIOEnableSet(device_, 1);
        clock_.sleep(SUPPLY_SETTLE);
    }
    lib_->FDwfDigitalI2cRateSet(device_, I2C_RATE_HZ);
    lib_->FDwfDigitalI2cSclSet(device_, s.scl_pin);
    lib_->FDwfDigitalI2cSdaSet(device_, s.sda_pin);
    // The instrument reports 0 when SCL or SDA is held low: usually missing pull-ups.
    int bus_free = 0;
    lib_->FDwfDigitalI2cClear(device_, &bus_free);
    if (bus_free == 0) throw ConnectionError("Digilent AD2 I2C bus error. Check the pull-ups.");
    clock_.sleep(BUS_SETTLE);
}

const DwfLibrary& DigilentAD2::lib() const {
    if (closed_) throw ConnectionError("AD2: the interface has been closed.");
    return *lib_;
}

// The address is checked at each transfer, not at construction. The runtime wants it in 8-bit form
// with the lowest bit left for read or write, so 0x50 becomes 0xA0.
int DigilentAD2::address_byte() const {
    if (i2c_address < 0 || i2c_address > 127) {
        throw ValueError("I2C address " + std::to_string(i2c_address) + " is not a 7-bit address");
    }
    return i2c_address * 2;
}

std::vector<std::uint8_t> DigilentAD2::read_n_registers(int reg, int n) {
    const auto& dwf = lib();
    const int address = address_byte();
    const unsigned char tx[1] = {checked_byte(reg, "register address")};
    // The check limits a burst to 255 registers and refuses a negative count before the buffer is
    // sized. The parentheses make the count a length; braces would build a vector holding that one
    // value.
    std::vector<std::uint8_t> rx(checked_byte(n, "register count"));
    int nak = 0;
    dwf.FDwfDigitalI2cWriteRead(device_, address, tx, 1, rx.data(), n, &nak);
    // The pause comes before the NAK test, so the chip gets its time after a failed transfer as
    // well.
    clock_.sleep(TRANSFER_PAUSE);
    if (nak != 0) {
        throw ConnectionError("AD2: error reading " + std::to_string(n) +
                              " registers : iNak = " + std::to_string(nak) + ".");
    }
    return rx;
}

std::uint8_t DigilentAD2::read_register(int reg) {
    return read_n_registers(reg, 1).front();
}

void DigilentAD2::write_n_registers(int reg, const std::vector<int>& data) {
    const auto& dwf = lib();
    const int address = address_byte();
    // The register address leads the frame and the data follow: writing 0x01 and 0x02 from
    // register 0x10 sends 0x10, 0x01, 0x02. Each value is checked while the frame is built, so one
    // out of range throws before anything is sent.
    std::vector<unsigned char> tx = {checked_byte(reg, "register address")};
    for (int value : data) tx.push_back(checked_byte(value, "register value"));
    int nak = 0;
    dwf.FDwfDigitalI2cWrite(device_, address, tx.data(), static_cast<int>(tx.size()), &nak);
    clock_.sleep(TRANSFER_PAUSE);
    if (nak != 0) {
        throw ConnectionError("AD2: error writing " + std::to_string(data.size()) +
                              " registers : iNak = " + std::to_string(nak) + ".");
    }
}

void DigilentAD2::write_register(int reg, int data) {
    write_n_registers(reg, {data});
}

// A second call throws ConnectionError from lib(). Setting closed_ also stops later transfers and
// keeps the destructor from closing again.
void DigilentAD2::close_interface() {
    lib().FDwfDeviceCloseAll();
    closed_ = true;
}

}  // namespace qvr
