// The evaluation kit in-process: the USB-serial adapter, the SC18IM704 bridge and the chip, so
// the tool runs and is tested without hardware. Connections are SerialLinks that speak the
// bridge protocol; the kit outlives them and keeps the chip's registers between them.
//
// Like a real port, the kit takes one connection at a time, and the kit is driven from one
// thread. Create it with std::make_shared: connections share it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/transport/serial_link.h"
#include "sim/bridge_protocol.h"
#include "sim/sim_chip.h"

namespace qvr::sim {

class SimulatedKit : public std::enable_shared_from_this<SimulatedKit> {
public:
    // One byte on the wire at 9600 baud, start and stop bits included (10 bits), to the ns.
    static constexpr Nanos BYTE_TIME{1'041'667};

    // In real-time mode bytes are paced at 9600 baud both ways; otherwise they move at once.
    explicit SimulatedKit(Clock& clock, bool real_time = false);
    // With a chip model that adds behaviour through the SimChip hooks.
    SimulatedKit(Clock& clock, std::unique_ptr<SimChip> chip, bool real_time = false);

    // Opens the kit's port. Throws BridgePortError while unplugged or while another
    // connection holds the port.
    std::unique_ptr<SerialLink> connect();

    SimChip& chip() { return *chip_; }
    const SimChip& chip() const { return *chip_; }
    std::uint8_t reg(int addr) const { return chip_->reg(addr); }
    void set_reg(int addr, std::uint8_t value) { chip_->set_reg(addr, value); }
    // The bridge's own registers as written by W commands (0 at power-on).
    std::uint8_t bridge_reg(int index) const;
    Clock& clock() { return clock_; }

    // Faults, settable at any time; they apply to replies produced from then on.
    void set_silent(bool silent) { silent_ = silent; }
    // Only the first k bytes of each reply get through; nothing = whole replies.
    void set_reply_limit(std::optional<int> k) { reply_limit_ = k; }
    // Unplugging kills every open connection for good; connect() fails until plugged again.
    void set_unplugged(bool unplugged);
    // Replies start this much later than the command that asked for them.
    void set_reply_delay(Nanos delay) { reply_delay_ = delay; }
    void set_real_time(bool real_time) { real_time_ = real_time; }
    // Scheduled faults: the bridge stops answering from `t` on; the adapter is pulled out at `t`.
    void set_silent_from(Nanos t) { silent_from_ = t; }
    void set_unplug_at(Nanos t) { unplug_at_ = t; }
    bool real_time() const { return real_time_; }

    // The bytes written to the kit through any connection, in order: the latest
    // RECEIVED_LIMIT of them at least, so that a day-long run stays flat in memory.
    static constexpr std::size_t RECEIVED_LIMIT = 64 * 1024;
    std::vector<std::uint8_t> received_bytes() const { return received_; }
    void clear_received() { received_.clear(); }

private:
    friend class SimLink;
    struct ReplyByte {
        std::uint8_t value;
        Nanos arrival;
    };

    void link_write(std::uint64_t link, const std::vector<std::uint8_t>& bytes);
    std::optional<std::uint8_t> link_read(std::uint64_t link, std::chrono::milliseconds timeout);
    void link_closed(std::uint64_t link);
    void check_link(std::uint64_t link) const;
    void drop_session();
    void execute(const BridgeCommand& command, Nanos at);
    void advance_chip(Nanos t);
    Nanos byte_time() const { return real_time_ ? BYTE_TIME : Nanos{0}; }

    Clock& clock_;
    std::unique_ptr<SimChip> chip_;
    bool real_time_;
    std::array<std::uint8_t, 11> bridge_regs_{};

    bool silent_ = false;
    std::optional<int> reply_limit_;
    bool unplugged_ = false;
    Nanos reply_delay_{0};
    std::optional<Nanos> silent_from_;
    std::optional<Nanos> unplug_at_;

    // The one open connection, if any, and the state of its session.
    std::optional<std::uint64_t> active_link_;
    std::uint64_t last_link_ = 0;
    BridgeParser parser_;
    std::deque<ReplyByte> replies_;
    Nanos tx_free_at_{0};  // host-to-kit wire busy until then
    Nanos rx_free_at_{0};  // kit-to-host wire busy until then
    Nanos chip_time_{0};

    std::vector<std::uint8_t> received_;
};

// Makes the kit appear as the port `name` in the port list and to SC18IM704PWJ(addr, name).
void register_simulated_kit(const std::string& name, std::shared_ptr<SimulatedKit> kit);

}  // namespace qvr::sim
