/*
 * Turns register operations into the bridge's command sequences and collects its replies over a
 * SerialLink. Register and GPIO reads go through exchange(), which drains the line, sends the
 * command and gathers the reply under one deadline. Register writes and raw calls skip the drain.
 * read_image() adds a check for surplus bytes, and settle_line() empties the line before a retry.
 */
#include "core/transport/sc18im704pwj.h"

#include <algorithm>
#include <utility>

#include "core/errors.h"
#include "core/transport/checked_byte.h"
#include "core/transport/serial_link_factory.h"

namespace qvr {

namespace {

using CST = SC18IM704PWJ::CST;

}  // namespace

SC18IM704PWJ::SC18IM704PWJ(int i2c_address, const std::string& serial_port)
    : SC18IM704PWJ(i2c_address, open_serial_link(serial_port)) {}

SC18IM704PWJ::SC18IM704PWJ(int i2c_address, std::unique_ptr<SerialLink> link)
    : I2cDriver(i2c_address), link_(std::move(link)) {
    if (!link_) throw InvalidArgument("SC18IM704PWJ needs a serial link");
}

SC18IM704PWJ::~SC18IM704PWJ() = default;

// The 7-bit address moves up one bit and the lowest bit gives the direction: 0x50 becomes 0xA0 to
// write and 0xA1 to read.
std::uint8_t SC18IM704PWJ::address_byte(bool read) const {
    if (i2c_address < 0 || i2c_address > 127) {
        throw ValueError("I2C address " + std::to_string(i2c_address) + " is not a 7-bit address");
    }
    return checked_byte(i2c_address * 2 + (read ? 1 : 0), "I2C address byte");
}

// Zero-wait reads take only what has already arrived. Reaching the limit is no error: the exchange
// then goes ahead anyway.
void SC18IM704PWJ::drain() {
    // A reply that came after its exchange gave up, or a byte left by a run killed in the
    // middle of a reply, would otherwise be taken as the start of the next reply.
    for (int i = 0; i < DRAIN_LIMIT; ++i)
        if (!link_->read_byte(std::chrono::milliseconds(0))) return;
}

// Without a hook this is one blocking read. With one, a wait of 250 ms becomes reads of 100, 100
// and 50 ms, with the hook called after the first two.
std::optional<std::uint8_t> SC18IM704PWJ::reply_byte(std::chrono::milliseconds wait) {
    using std::chrono::milliseconds;
    if (!wait_hook_) return link_->read_byte(wait);
    Clock& clock = link_->clock();
    const Nanos start = clock.now();
    while (true) {
        // Measured from the start, so time spent inside the hook counts against the wait. If the
        // hook overruns it, left is negative and one last zero-wait read follows.
        const auto waited = std::chrono::duration_cast<milliseconds>(clock.now() - start);
        const milliseconds left = wait - waited;
        const auto byte = link_->read_byte(std::clamp(left, milliseconds(0), WAIT_SLICE));
        if (byte || left <= WAIT_SLICE) return byte;
        wait_hook_(std::chrono::duration_cast<milliseconds>(clock.now() - start));
    }
}

std::vector<std::uint8_t> SC18IM704PWJ::exchange(const std::vector<std::uint8_t>& command,
                                                 int n) {
    using std::chrono::milliseconds;
    drain();
    Clock& clock = link_->clock();
    // Set after the drain but before the write, so sending the command uses up part of the time.
    const Nanos deadline = clock.now() + EXCHANGE_TIMEOUT;
    link_->write(command);
    std::vector<std::uint8_t> reply;
    reply.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Bytes already waiting are taken even when the time is up.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock.now());
        const milliseconds wait = std::clamp(left, milliseconds(0), BYTE_TIMEOUT);
        const auto byte = reply_byte(wait);
        if (!byte) {
            const std::string which =
                "byte " + std::to_string(i + 1) + " of " + std::to_string(n);
            // A wait shorter than BYTE_TIMEOUT was cut by the deadline, which decides the text.
            // The cause depends only on whether any byte had come before.
            throw BridgeTimeout(wait < BYTE_TIMEOUT
                                    ? "no complete reply from the bridge within 2 s: " + which +
                                          " had not arrived"
                                    : "no reply from the bridge: " + which +
                                          " did not arrive within 2 s",
                                i == 0 ? LinkFailure::NoReply : LinkFailure::PartialReply);
        }
        reply.push_back(*byte);
    }
    return reply;
}

std::vector<std::uint8_t> SC18IM704PWJ::read_n_registers(int reg, int n) {
    // Writes the register address, then reads after a repeated start without a stop between. For
    // chip 0x50, register 0x10 and 4 bytes the command is 53 A0 01 10 53 A1 04 50 in hex.
    return exchange({CST::CMD_S, address_byte(false), 1, checked_byte(reg, "register address"),
                     CST::CMD_S, address_byte(true), checked_byte(n, "register count"),
                     CST::CMD_P},
                    n);
}

std::vector<std::uint8_t> SC18IM704PWJ::read_image(int reg, int n) {
    auto values = read_n_registers(reg, n);
    // One surplus byte is enough to reject the whole image, as any value in it may be shifted.
    // Further bytes stay on the line for settle_line() or the next drain.
    if (link_->read_byte(QUIET_LISTEN)) {
        throw BridgeTimeout("unexpected bytes on the line: more than the " + std::to_string(n) +
                                " bytes asked for came from register " + std::to_string(reg) +
                                " on",
                            LinkFailure::StrayBytes);
    }
    return values;
}

void SC18IM704PWJ::settle_line() {
    Clock& clock = link_->clock();
    const Nanos end = clock.now() + EXCHANGE_TIMEOUT;
    // Each byte that arrives restarts the 50 ms listen; the time limit is tested only between
    // listens.
    while (clock.now() < end && link_->read_byte(QUIET_LISTEN)) {
    }
}

std::uint8_t SC18IM704PWJ::read_register(int reg) {
    return read_n_registers(reg, 1).front();
}

void SC18IM704PWJ::write_n_registers(int reg, const std::vector<int>& data) {
    // The count byte covers the register address plus the data.
    std::vector<std::uint8_t> frame = {
        CST::CMD_S, address_byte(false),
        checked_byte(static_cast<long long>(data.size()) + 1, "write count"),
        checked_byte(reg, "register address")};
    // The frame is complete before anything is written, so a bad value in the middle sends
    // nothing. The count byte limits data to 254 values, since 254 + 1 = 255.
    for (int value : data) frame.push_back(checked_byte(value, "register value"));
    frame.push_back(CST::CMD_P);
    link_->write(frame);
}

void SC18IM704PWJ::write_register(int reg, int data) {
    write_n_registers(reg, {data});
}

void SC18IM704PWJ::send_raw(const std::vector<std::uint8_t>& bytes) {
    link_->write(bytes);
}

// Does not drain first: a byte already waiting is the answer, so bytes reach the caller in the
// order they came.
std::uint8_t SC18IM704PWJ::read_raw_byte() {
    const auto byte = reply_byte(BYTE_TIMEOUT);
    if (!byte) throw BridgeTimeout("no reply from the bridge within 2 s");
    return *byte;
}

void SC18IM704PWJ::gpio_port_setup() {
    send_raw({CST::CMD_W, CST::REG_PORT_CONF_1, 0x54, CST::CMD_P});
}

std::uint8_t SC18IM704PWJ::gpio_state() {
    // A missing byte throws in exchange(), so front() always has an element here.
    return exchange({CST::CMD_I, CST::CMD_P}, 1).front();
}

std::string serial_port_path(const std::string& short_name) {
#if defined(_WIN32)
    return short_name;
#elif defined(__unix__) || defined(__APPLE__)
    // A full path ("/dev/ttyUSB0", "/dev/serial/by-id/...") is taken as it is.
    if (!short_name.empty() && short_name.front() == '/') return short_name;
    return "/dev/" + short_name;
#else
    (void)short_name;
    throw ValueError("Unknown OS");
#endif
}

}  // namespace qvr
