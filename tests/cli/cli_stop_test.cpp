// The command line's monitoring loop in-process, against the simulated kit on a manual clock:
// whichever way the run is ended short of SIGKILL, the chip's registers read back as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "cli/cli_monitor_loop.h"
#include "cli/cli_signals.h"
#include "cli/stderr_dialogs.h"
#include "core/chip/qvr62471b.h"
#include "core/messages.h"
#include "sim/sim_power_monitor.h"

namespace qvr {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using MR = MonitoringRun;
using namespace std::chrono_literals;

// Standard output as a file descriptor, e.g. a pipe whose reader went away.
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return ::write(fd_, &ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto written = ::write(fd_, s, static_cast<std::size_t>(n));
        return written < 0 ? 0 : written;
    }

private:
    int fd_;
};

class CliStopTest : public ::testing::Test {
protected:
    CliStopTest() {
        sim::PowerMonitorScenario steady;
        steady.ripple = 0;
        kit = sim::make_power_monitor_kit(clock, steady);
        MR::Environment env;
        env.open_bridge = [this](const std::string&) {
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
        run = std::make_unique<MR>(clock, dialogs, env);
    }
    sim::PowerMonitorChip& chip() { return sim::power_monitor(*kit); }

    // The chip away from its power-on state, so that a restore cannot succeed by chance.
    std::vector<std::uint8_t> preset_chip() {
        kit->set_reg(QVR62471B::REG.APM.address, 0x05);
        kit->set_reg(QVR62471B::REG.TEMPCOLDCH.address, 0x40);
        kit->set_reg(QVR62471B::REG.TEMPHOTDIS.address, 0x30);
        return chip_registers();
    }
    std::vector<std::uint8_t> chip_registers() {
        std::vector<std::uint8_t> regs;
        for (int a = 1; a <= QVR62471B::REG.CTRL.address; ++a) regs.push_back(kit->reg(a));
        return regs;
    }
    // Drives a started run the way `monitor` does; `on_sample` runs after each printed line.
    int drive_cli(std::ostream& out, const std::function<void(int sample)>& on_sample,
                  const cli::MonitorLimits& limits = {}) {
        int printed = 0;
        return cli::drive_monitor_run(*run, clock, limits, out, err,
                                      [&](std::ostream& o, const MR&) {
                                          o << "sample\n";
                                          o.flush();
                                          on_sample(++printed);
                                      });
    }
    ManualClock clock{std::chrono::seconds(1000)};
    std::shared_ptr<sim::SimulatedKit> kit;
    std::ostringstream boxes;  // the run's boxes, as the command line prints them
    cli::StderrDialogs dialogs{boxes};
    MonitoringEntries entries;
    std::unique_ptr<MR> run;
    std::ostringstream err;
};

// The exit status tells a script how the run ended: Ctrl-C is the normal end of an open-ended
// run; any other signal, or any signal before the run's limit, is 128 + the signal as from a
// shell; a size limit is the write error it causes.
TEST_F(CliStopTest, EveryStopSignalEndsTheRunWithTheChipRestored) {
    for (const int signal : cli::StopSignals::all()) {
        const std::string name = cli::StopSignals::name(signal);
        ASSERT_THAT(name, ::testing::StartsWith("SIG"));
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(name + (limited ? " before the limit" : " open-ended"));
            err.str("");
            const auto before = preset_chip();
            cli::StopSignals stop_signals;
            ASSERT_EQ(run->start("KIT", entries), MR::StartResult::Started);
            std::ostringstream out;
            int samples = 0;
            cli::MonitorLimits limits;
            if (limited) limits.samples = 10;
            const int status = drive_cli(
                out,
                [&](int n) {
                    samples = n;
                    if (n == 2) std::raise(signal);  // handled: only the flag is set
                },
                limits);
            const int expected = signal == SIGXFSZ              ? 2
                                 : signal == SIGINT && !limited ? 0
                                                                : 128 + signal;
            EXPECT_EQ(status, expected);
            EXPECT_EQ(samples, 2);
            EXPECT_THAT(err.str(), ::testing::StartsWith("Stopping on " + name));
            EXPECT_THAT(err.str(), ::testing::EndsWith(
                                       "; restoring the chip's registers.\nRegisters restored.\n"));
            EXPECT_EQ(chip_registers(), before);
            EXPECT_FALSE(chip().monitoring());
        }
    }
}

// A reader that went away: the write fails instead of ending the program, and the status is
// the one a shell gives a program ended by SIGPIPE.
TEST_F(CliStopTest, ClosedOutputEndsTheRunWithTheChipRestored) {
    const auto before = preset_chip();
    cli::StopSignals stop_signals;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // the reader went away, as `monitor ... | head` does
    FdBuf buf(fds[1]);
    std::ostream out(&buf);
    ASSERT_EQ(run->start("KIT", entries), MR::StartResult::Started);
    int samples = 0;
    EXPECT_EQ(drive_cli(out, [&](int n) { samples = n; }), 128 + SIGPIPE);
    ::close(fds[1]);
    EXPECT_EQ(samples, 1);
    EXPECT_THAT(err.str(), HasSubstr("Standard output cannot be written any more"));
    EXPECT_THAT(err.str(), HasSubstr("Registers restored.\n"));
    EXPECT_EQ(chip_registers(), before);
}

// A second Ctrl-C (or kill) while the registers are being written back changes nothing: the
// restore completes and the first signal decides the status.
TEST_F(CliStopTest, SecondSignalDuringTheRestoreDoesNotStopIt) {
    const auto before = preset_chip();
    cli::StopSignals stop_signals;
    ASSERT_EQ(run->start("KIT", entries), MR::StartResult::Started);
    int during_restore = 0;
    clock.on_sleep = [&](Nanos) {
        // The kit waits on the clock for each reply, the restore's read-back included.
        if (run->state() == MR::State::Stopping && during_restore++ == 0) std::raise(SIGTERM);
    };
    std::ostringstream out;
    EXPECT_EQ(drive_cli(out,
                        [&](int n) {
                            if (n != 2) return;
                            kit->set_reply_delay(1ms);  // replies now wait on the clock
                            std::raise(SIGINT);
                        }),
              0);
    clock.on_sleep = nullptr;
    EXPECT_GT(during_restore, 0);
    EXPECT_EQ(cli::StopSignals::received(), SIGINT);
    EXPECT_THAT(err.str(), HasSubstr("Registers restored.\n"));
    EXPECT_EQ(chip_registers(), before);
    EXPECT_FALSE(chip().monitoring());
}

TEST_F(CliStopTest, RestoreThatFailsIsNoSuccess) {
    preset_chip();
    cli::StopSignals stop_signals;
    ASSERT_EQ(run->start("KIT", entries), MR::StartResult::Started);
    std::ostringstream out;
    EXPECT_EQ(drive_cli(out,
                        [&](int n) {
                            if (n != 2) return;
                            kit->set_unplugged(true);
                            std::raise(SIGINT);
                        }),
              3);
    EXPECT_THAT(err.str(), Not(HasSubstr("Registers restored.")));
    EXPECT_EQ(boxes.str(), std::string("Error: ") + MONITORING_NOT_RESTORED + "\n");
    EXPECT_EQ(kit->reg(QVR62471B::REG.TEMPCOLDCH.address), 0xFF);  // still at its extreme
}

}  // namespace
}  // namespace qvr
