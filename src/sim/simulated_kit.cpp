/*
 * Puts a chip behind a serial link and works out when each byte would arrive. link_write feeds the
 * command parser and runs a command as soon as it is complete, stamped with the time of its last
 * byte; the reply bytes are queued with arrival times, and link_read sleeps on the clock until
 * they are due. The chip's time is advanced before a command or a read is served, so that monitor
 * windows and scheduled faults take effect first. One connection at a time holds the port, known
 * by its id.
 */
#include "sim/simulated_kit.h"

#include <algorithm>
#include <utility>

#include "core/errors.h"
#include "core/transport/serial_link_factory.h"

namespace qvr::sim {

// A connection to the kit; it stays dead once the kit was unplugged, as a real port handle does.
class SimLink final : public SerialLink {
public:
    // Sharing ownership keeps the kit alive while a connection exists, so the destructor can still
    // report the close.
    SimLink(std::shared_ptr<SimulatedKit> kit, std::uint64_t id) : kit_(std::move(kit)), id_(id) {}
    ~SimLink() override { kit_->link_closed(id_); }

    void write(const std::vector<std::uint8_t>& bytes) override { kit_->link_write(id_, bytes); }
    std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) override {
        return kit_->link_read(id_, timeout);
    }
    Clock& clock() override { return kit_->clock(); }

private:
    std::shared_ptr<SimulatedKit> kit_;
    std::uint64_t id_;
};

SimulatedKit::SimulatedKit(Clock& clock, bool real_time)
    : SimulatedKit(clock, std::make_unique<SimChip>(), real_time) {}

SimulatedKit::SimulatedKit(Clock& clock, std::unique_ptr<SimChip> chip, bool real_time)
    : clock_(clock), chip_(std::move(chip)), real_time_(real_time) {
    // A null chip is replaced by the plain one, so later code can use chip_ without a test.
    if (!chip_) chip_ = std::make_unique<SimChip>();
    chip_time_ = clock_.now();
}

std::unique_ptr<SerialLink> SimulatedKit::connect() {
    advance_chip(clock_.now());  // a scheduled unplug may be due
    if (unplugged_) throw BridgePortError("simulated kit: the adapter is not plugged in",
                                          LinkFailure::NoSuchPort);
    if (active_link_)
        throw BridgePortError("simulated kit: the port is held by another connection",
                              LinkFailure::PortBusy);
    // Ids count up and are not reused, so a handle from before an unplug cannot pass check_link
    // after a new connection is made.
    active_link_ = ++last_link_;
    drop_session();
    return std::make_unique<SimLink>(shared_from_this(), *active_link_);
}

std::uint8_t SimulatedKit::bridge_reg(int index) const {
    return bridge_regs_.at(static_cast<std::size_t>(index));
}

void SimulatedKit::set_unplugged(bool unplugged) {
    unplugged_ = unplugged;
    if (unplugged) {
        active_link_.reset();
        drop_session();
    }
}

void SimulatedKit::drop_session() {
    parser_.reset();
    replies_.clear();
    // Zero lets the next transfer start at the current time instead of waiting for traffic of the
    // old session.
    tx_free_at_ = rx_free_at_ = Nanos{0};
}

void SimulatedKit::check_link(std::uint64_t link) const {
    if (unplugged_ || active_link_ != link) {
        throw BridgePortError("simulated kit: the device has been disconnected",
                              LinkFailure::Unplugged);
    }
}

void SimulatedKit::link_closed(std::uint64_t link) {
    // A stale handle may be destroyed after a new connection has opened; the comparison keeps it
    // from closing that one.
    if (active_link_ == link) {
        active_link_.reset();
        drop_session();  // bytes still on their way are lost with the port
    }
}

void SimulatedKit::advance_chip(Nanos t) {
    // Time never runs backwards here. Commands run at the arrival time of their last byte, which
    // can lie ahead of the clock, so a later read may come with an earlier time.
    if (t > chip_time_) chip_time_ = t;
    if (unplug_at_ && chip_time_ >= *unplug_at_) {
        unplug_at_.reset();
        set_unplugged(true);
    }
    chip_->advance_to(chip_time_);
}

void SimulatedKit::link_write(std::uint64_t link, const std::vector<std::uint8_t>& bytes) {
    check_link(link);
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    // Dropping the older half at a time keeps the cost per byte constant.
    if (received_.size() > 2 * RECEIVED_LIMIT)
        received_.erase(received_.begin(),
                        received_.end() - static_cast<std::ptrdiff_t>(RECEIVED_LIMIT));
    // The write returns at once; the bytes reach the bridge one byte time after another and
    // it acts on a command when its last byte is in.
    Nanos t = std::max(clock_.now(), tx_free_at_);
    // Bytes still being sent delay the new ones through tx_free_at_, so two quick writes take as
    // long as one of the same total length.
    for (std::uint8_t byte : bytes) {
        t += byte_time();
        if (auto command = parser_.feed(byte)) execute(*command, t);
    }
    tx_free_at_ = t;
}

std::optional<std::uint8_t> SimulatedKit::link_read(std::uint64_t link,
                                                    std::chrono::milliseconds timeout) {
    check_link(link);
    const Nanos now = clock_.now();
    advance_chip(now);
    check_link(link);  // the chip's time may have brought a scheduled unplug
    // A byte due within the timeout is waited for just until it arrives. A later one stays queued
    // for the next read.
    if (!replies_.empty() && replies_.front().arrival <= now + timeout) {
        const ReplyByte next = replies_.front();
        replies_.pop_front();
        if (next.arrival > now) clock_.sleep(next.arrival - now);
        return next.value;
    }
    clock_.sleep(timeout);
    return std::nullopt;
}

void SimulatedKit::execute(const BridgeCommand& command, Nanos at) {
    advance_chip(at);
    if (unplugged_) return;  // pulled out before the command got through
    std::vector<std::uint8_t> reply;
    switch (command.kind) {
        case BridgeCommand::Kind::I2c:
            // Leaving the loop at a foreign address keeps the bytes that earlier transfers have
            // read, and they are still sent.
            for (const I2cTransfer& t : command.transfers) {
                // Nobody acknowledges another address: the bridge abandons the sequence.
                if (t.target() != SimChip::I2C_ADDR) break;
                if (t.is_read()) {
                    const auto values = chip_->i2c_read(t.count);
                    reply.insert(reply.end(), values.begin(), values.end());
                } else {
                    chip_->i2c_write(t.data);
                }
            }
            break;
        case BridgeCommand::Kind::WriteBridgeRegisters:
            for (const auto& [index, value] : command.registers) {
                // Indexes beyond the bridge's registers are ignored.
                if (index < bridge_regs_.size()) bridge_regs_[index] = value;
            }
            break;
        case BridgeCommand::Kind::ReadGpio:
            reply.push_back(chip_->gpio_state());
            break;
    }

    // Tested after the command has run: a silent bridge still carries out writes, and only the
    // reply is missing.
    if (silent_ || (silent_from_ && at >= *silent_from_)) return;
    // The limit applies to each command's reply as a whole, so 0 drops it entirely.
    if (reply_limit_ && static_cast<int>(reply.size()) > *reply_limit_) {
        reply.resize(static_cast<std::size_t>(std::max(0, *reply_limit_)));
    }
    // A reply starts after the previous one has ended. This keeps the arrival times in the queue
    // in order, which link_read relies on when it looks at the front alone.
    Nanos arrival = std::max(at + reply_delay_, rx_free_at_);
    for (std::uint8_t value : reply) {
        arrival += byte_time();
        replies_.push_back({value, arrival});
    }
    rx_free_at_ = arrival;
}

void register_simulated_kit(const std::string& name, std::shared_ptr<SimulatedKit> kit) {
    // The registered function shares ownership of the kit. Each opening of the port runs connect,
    // which throws while the kit is unplugged or already in use.
    register_simulated_port(name, [kit = std::move(kit)]() { return kit->connect(); });
}

}  // namespace qvr::sim
