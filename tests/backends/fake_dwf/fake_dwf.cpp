// A stand-in for the instrument's runtime library. It records every call with its arguments,
// one line each, and answers as a healthy instrument unless told otherwise: a stuck bus, a NAK,
// or no instrument at all. Behind it sits a chip whose registers read as their addresses, the
// part number as its digits. Tests in this process steer it through the fake_dwf_* functions; a
// program run by a test reads FAKE_DWF_BUS, FAKE_DWF_NAK and FAKE_DWF_LOG (a file to append
// the calls to) from its environment.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct State {
    int device = 7;  // the handle handed out; 0 means no instrument
    int bus_free = 1;
    int nak = 0;
    std::string log;
};

int env_or(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

State& state() {
    static State s = [] {
        State init;
        init.bus_free = env_or("FAKE_DWF_BUS", 1);
        init.nak = env_or("FAKE_DWF_NAK", 0);
        return init;
    }();
    return s;
}

void record(const std::string& line) {
    state().log += line + "\n";
    if (const char* file = std::getenv("FAKE_DWF_LOG")) {
        if (FILE* f = std::fopen(file, "a")) {
            std::fputs((line + "\n").c_str(), f);
            std::fclose(f);
        }
    }
}

std::string text(int v) {
    return std::to_string(v);
}
// Shortest text without an exponent: 3.3, 1, 100000.
std::string text(double v) {
    char buf[400];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
}
struct Bytes {
    const unsigned char* p;
    int n;
};
std::string text(Bytes b) {
    std::string s = "[";
    for (int i = 0; i < b.n; ++i) s += (i ? " " : "") + std::to_string(b.p[i]);
    return s + "]";
}

// One line per call: Name(arg, arg, ...).
template <class... A>
void record_call(const char* name, const A&... args) {
    std::string line = std::string(name) + "(";
    [[maybe_unused]] const char* sep = "";
    ((line += sep + text(args), sep = ", "), ...);
    record(line + ")");
}

}  // namespace

extern "C" {

void fake_dwf_reset() {
    state() = State{};
}
// "device", "bus" or "nak".
void fake_dwf_set(const char* what, int value) {
    const std::string w = what;
    if (w == "device") state().device = value;
    if (w == "bus") state().bus_free = value;
    if (w == "nak") state().nak = value;
}
// Adds a line of the test's own (a wait, say) so that calls and waits form one sequence.
void fake_dwf_note(const char* line) {
    record(line);
}
const char* fake_dwf_log() {
    return state().log.c_str();
}

int FDwfDeviceConfigOpen(int device_index, int config_index, int* device) {
    record_call("FDwfDeviceConfigOpen", device_index, config_index);
    *device = state().device;
    return state().device != 0;
}
int FDwfAnalogIOChannelNodeSet(int device, int channel, int node, double value) {
    record_call("FDwfAnalogIOChannelNodeSet", device, channel, node, value);
    return 1;
}
int FDwfAnalogIOEnableSet(int device, int enable) {
    record_call("FDwfAnalogIOEnableSet", device, enable);
    return 1;
}
int FDwfDigitalI2cRateSet(int device, double hertz) {
    record_call("FDwfDigitalI2cRateSet", device, hertz);
    return 1;
}
int FDwfDigitalI2cSclSet(int device, int pin) {
    record_call("FDwfDigitalI2cSclSet", device, pin);
    return 1;
}
int FDwfDigitalI2cSdaSet(int device, int pin) {
    record_call("FDwfDigitalI2cSdaSet", device, pin);
    return 1;
}
int FDwfDigitalI2cClear(int device, int* bus_free) {
    record_call("FDwfDigitalI2cClear", device);
    *bus_free = state().bus_free;
    return 1;
}
// Each register of the fake chip holds its own address.
int FDwfDigitalI2cWriteRead(int device, int address, const unsigned char* tx, int tx_count,
                            unsigned char* rx, int rx_count, int* nak) {
    record_call("FDwfDigitalI2cWriteRead", device, address, Bytes{tx, tx_count}, tx_count,
                rx_count);
    // Each register reads as its own address, but the part number reads as the chip's digits.
    static const char part_number[] = "17426";  // PN0 to PN4
    for (int i = 0; i < rx_count; ++i) {
        const int reg = tx[0] + i;
        rx[i] = static_cast<unsigned char>(reg >= 224 && reg <= 228 ? part_number[reg - 224] : reg);
    }
    *nak = state().nak;
    return 1;
}
int FDwfDigitalI2cWrite(int device, int address, const unsigned char* tx, int tx_count, int* nak) {
    record_call("FDwfDigitalI2cWrite", device, address, Bytes{tx, tx_count}, tx_count);
    *nak = state().nak;
    return 1;
}
int FDwfDeviceCloseAll() {
    record_call("FDwfDeviceCloseAll");
    return 1;
}

}  // extern "C"
