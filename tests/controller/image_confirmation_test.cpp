// Register images the program acts on are confirmed before use: a stray byte on the serial line,
// anywhere in a reply, never shifts a backup that is written back, a dump that is printed or a
// read-back that is compared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/monitoring/monitoring_run.h"
#include "core/transport/confirmed_read.h"
#include "core/transport/sc18im704pwj.h"
#include "monitoring/monitoring_support.h"
#include "sim/simulated_kit.h"
#include "transport/stray_byte_link.h"

namespace qvr {
namespace {

using ::testing::HasSubstr;
using test::Noise;
using test::NoisyLink;
using MR = MonitoringRun;
using namespace std::chrono_literals;
const auto& REG = QVR62471B::REG;

class ImageConfirmationTest : public ::testing::Test {
protected:
    ImageConfirmationTest() {
        fresh_kit();
        original = registers();
    }

    // A kit holding the user's own settings, each register different from its neighbours, so
    // that an image shifted by one shows in every register the chip keeps.
    void fresh_kit() {
        kit = std::make_shared<sim::SimulatedKit>(clock);
        for (const Register& r : REG.get_register_list())
            if (r.stores_writes())
                kit->set_reg(r.address, static_cast<std::uint8_t>(0x11 + 7 * r.address));
    }

    // Every register of the map, in its order.
    std::vector<std::uint8_t> registers() const {
        std::vector<std::uint8_t> values;
        for (const Register& r : REG.get_register_list()) values.push_back(kit->reg(r.address));
        return values;
    }
    // The registers the chip keeps whose value is not the user's any more.
    std::vector<std::string> changed() const {
        std::vector<std::string> names;
        const auto now = registers();
        const auto list = REG.get_register_list();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].stores_writes() && now[i] != original[i]) names.push_back(list[i].name);
        return names;
    }
    std::uint8_t original_at(int address) const { return original.at(static_cast<std::size_t>(address)); }

    std::unique_ptr<SC18IM704PWJ> open() {
        ++opens;
        return std::make_unique<SC18IM704PWJ>(
            QVR62471B::I2C_ADDR, std::make_unique<NoisyLink>(kit->connect(), noise));
    }

    MR::Environment environment() {
        MR::Environment env;
        env.open_bridge = [this](const std::string&) { return open(); };
        env.local_timestamp = [] { return std::string("2024-05-17 09:30:00"); };
        return env;
    }

    ManualClock clock{std::chrono::seconds(1000)};
    std::shared_ptr<sim::SimulatedKit> kit = std::make_shared<sim::SimulatedKit>(clock);
    std::shared_ptr<Noise> noise = std::make_shared<Noise>();
    std::vector<std::uint8_t> original;
    int opens = 0;
    testing::RecordingDialogs dialogs;
    MonitoringEntries entries;
};

// The backup of a monitoring run, with one byte added at every point of its reply, or one reply
// byte replaced: the run either takes the image of a clean second read or none at all, and the
// restore puts every register back as the user had it.
TEST_F(ImageConfirmationTest, StrayByteAtAnyPointOfTheBackupReadIsNeverWrittenBack) {
    const std::uint8_t base = REG.get_register_count();
    for (auto kind : {Noise::Kind::Insert, Noise::Kind::Replace}) {
        for (int position = 0; position <= base; ++position) {
            if (kind == Noise::Kind::Replace && position == base) continue;
            SCOPED_TRACE((kind == Noise::Kind::Insert ? "inserted before byte " : "replacing byte ") +
                         std::to_string(position));
            fresh_kit();
            *noise = Noise{test::burst_read_frame(0, base), 1, 1, position, kind};
            dialogs = testing::RecordingDialogs{};
            MR run(clock, dialogs, environment());

            ASSERT_EQ(run.start("KIT", entries), MR::StartResult::Started);
            EXPECT_EQ(noise->disturbed, 1);
            for (const Register& r : REG.get_register_list()) {
                if (r.stores_writes() && r.address < base) {
                    EXPECT_EQ(run.registers_backup().at(r.address), original_at(r.address))
                        << r.name;
                }
            }
            EXPECT_TRUE(run.finish());
            EXPECT_EQ(run.restore_result(), MR::Restore::Restored);
            EXPECT_THAT(changed(), ::testing::IsEmpty());
            EXPECT_TRUE(dialogs.errors.empty());
        }
    }
}

// A line that stays noisy: the backup is tried once more on a settled line, then the run does
// not start, names the cause and leaves every register of the chip as it was.
TEST_F(ImageConfirmationTest, BackupThatCannotBeConfirmedStopsTheRunBeforeAnyWrite) {
    *noise = Noise{test::burst_read_frame(0, 48), 1, 1000, 0, Noise::Kind::Insert};
    MR run(clock, dialogs, environment());
    EXPECT_EQ(run.start("KIT", entries), MR::StartResult::Failed);
    EXPECT_EQ(noise->seen, 2);  // tried once more, and no more
    EXPECT_EQ(registers(), original);
    EXPECT_EQ(run.restore_result(), MR::Restore::None);
    ASSERT_EQ(dialogs.error_details.size(), 1u);
    EXPECT_THAT(dialogs.error_details[0], HasSubstr("unexpected bytes on the line"));
    EXPECT_NO_THROW(kit->connect());  // the port is free again
}

// The source registers decide whether the run rewrites them: a stray byte that makes a chip
// in constant-voltage mode read as MPPT at 116 ms must not have MPPT written into it.
TEST_F(ImageConfirmationTest, StrayByteInTheSourceRegistersReadLeavesThemAlone) {
    for (int position = 0; position <= 2; ++position) {
        SCOPED_TRACE(position);
        fresh_kit();
        kit->set_reg(REG.SRCREGU0.address, 0x02);  // constant voltage
        kit->set_reg(REG.SRCREGU1.address, 0x00);
        *noise = Noise{test::burst_read_frame(REG.SRCREGU0.address, 2), 1, 1, position,
                       Noise::Kind::Insert, 0x01};
        MR run(clock, dialogs, environment());
        ASSERT_EQ(run.start("KIT", entries), MR::StartResult::Started);
        EXPECT_EQ(noise->disturbed, 1);
        EXPECT_EQ(kit->reg(REG.SRCREGU0.address), 0x02);
        EXPECT_EQ(kit->reg(REG.SRCREGU1.address), 0x00);
        EXPECT_TRUE(run.finish());
    }
}

// The restore is compared with the confirmed backup only through a read-back that is itself
// confirmed; when none can be, the result says so instead of success or a list of differences.
TEST_F(ImageConfirmationTest, RestoreWhoseReadBackStaysDisturbedIsUnconfirmed) {
    MR run(clock, dialogs, environment());
    ASSERT_EQ(run.start("KIT", entries), MR::StartResult::Started);
    *noise = Noise{test::burst_read_frame(0, 48), 1, 1000, 3, Noise::Kind::Insert};
    EXPECT_FALSE(run.finish());
    EXPECT_EQ(run.restore_result(), MR::Restore::Unconfirmed);
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{std::string("Error: ") + MONITORING_RESTORE_UNCONFIRMED});
    EXPECT_THAT(changed(), ::testing::IsEmpty());  // the confirmed backup was written
}

// After the kit went away mid-run, the restore keeps trying on a fresh port each time, and one
// that succeeds only at the third attempt still gives the user the chip back.
TEST_F(ImageConfirmationTest, RestoreAfterABridgeFailureSucceedsOnALaterAttemptOnAFreshPort) {
    int refused = 0;
    auto env = environment();
    env.open_bridge = [&](const std::string&) -> std::unique_ptr<SC18IM704PWJ> {
        if (opens > 0 && refused < 2) {
            ++refused;
            throw BridgePortError("the adapter is coming back", LinkFailure::NoSuchPort);
        }
        return open();
    };
    MR run(clock, dialogs, env);
    ASSERT_EQ(run.start("KIT", entries), MR::StartResult::Started);
    kit->set_unplugged(true);
    EXPECT_EQ(run.poll_once(), MR::PassResult::Ended);
    EXPECT_EQ(run.end_reason(), MR::EndReason::BridgeFailure);
    kit->set_unplugged(false);

    EXPECT_TRUE(run.finish());
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(opens, 2);  // the run's own port, then the one the restore got at last
    EXPECT_EQ(run.restore_result(), MR::Restore::Restored);
    EXPECT_THAT(changed(), ::testing::IsEmpty());
    EXPECT_EQ(dialogs.infos,
              std::vector<std::string>{std::string("Info: ") + MONITORING_RESTORED_AFTER_FAILURE});
}

// A dump is printed only when each burst left the line quiet and the part number reads as
// digits; a stray byte is read past once, a lasting fault is a device problem.
TEST_F(ImageConfirmationTest, DumpIsConfirmedByAQuietLineAndThePartNumbersDigits) {
    const auto dump_frame = test::burst_read_frame(0, 43);
    struct Case {
        const char* what;
        Noise noise;
        std::optional<std::uint8_t> pn0;  // a part-number register that reads otherwise
        std::optional<LinkFailure> failure;
        int reads_of_the_first_burst;
    } cases[] = {
        {"clean line", {dump_frame, 0, 0}, std::nullopt, std::nullopt, 1},
        {"stray byte in the first burst", {dump_frame, 1, 1, 7}, std::nullopt, std::nullopt, 2},
        {"stray byte after the first burst", {dump_frame, 1, 1, 43}, std::nullopt, std::nullopt, 2},
        {"noise that lasts", {dump_frame, 1, 99, 0}, std::nullopt, LinkFailure::StrayBytes, 2},
        {"part number not digits", {dump_frame, 0, 0}, std::uint8_t{'A'}, LinkFailure::StrayBytes,
         2},
        {"part number at the upper bound", {dump_frame, 0, 0}, std::uint8_t{0xFF},
         LinkFailure::StrayBytes, 2},
        {"part number '9'", {dump_frame, 0, 0}, std::uint8_t{'9'}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *noise = c.noise;
        if (c.pn0) kit->chip().set_stuck(REG.PN0.address, *c.pn0);
        auto bridge = open();
        if (c.failure) {
            try {
                QVR62471B_Controller::read_register_dump(*bridge);
                ADD_FAILURE() << "an unconfirmed dump was taken";
            } catch (const BridgeFailure& e) {
                EXPECT_EQ(e.cause(), *c.failure);
                EXPECT_THAT(e.what(), HasSubstr("unexpected bytes on the line"));
            }
        } else {
            auto expected = original;
            if (c.pn0) expected.at(expected.size() - 5) = *c.pn0;  // PN0 leads the part number
            EXPECT_EQ(QVR62471B_Controller::read_register_dump(*bridge), expected);
        }
        EXPECT_EQ(noise->seen, c.reads_of_the_first_burst);
        bridge.reset();
        fresh_kit();
    }
}

// Only a reply shifted or broken by stray bytes is read again: silence is a failure at once.
TEST_F(ImageConfirmationTest, SilenceIsNotReadAgain) {
    *noise = Noise{test::burst_read_frame(0, 48), 0, 0};
    kit->set_silent(true);
    auto bridge = open();
    try {
        read_confirmed_image(*bridge, 0, 48);
        ADD_FAILURE() << "a silent kit gave an image";
    } catch (const BridgeTimeout& e) {
        EXPECT_EQ(e.cause(), LinkFailure::NoReply);
    }
    EXPECT_EQ(noise->seen, 1);
}

// What was just written is confirmed by the burst itself when it reads back equal, without
// listening for stray bytes: a byte added or replaced anywhere in the reply either shows as a
// difference, and the registers are read again on a quiet line, or changes nothing compared. A
// register that truly holds another value is still seen as it is.
TEST_F(ImageConfirmationTest, WrittenImageIsConfirmedByItsOwnReadBack) {
    const int n = 48;
    std::vector<std::uint8_t> image;
    std::vector<int> values;
    for (int a = 0; a < n; ++a) {
        image.push_back(kit->reg(a));
        values.push_back(kit->reg(a));
    }
    const auto compared = [](int a) {
        const auto r = REG.get_by_address(a);
        return r && r->stores_writes();
    };
    const auto at_compared = [&](std::vector<std::uint8_t> v) {
        for (int a = 0; a < n; ++a)
            if (!compared(a)) v.at(static_cast<std::size_t>(a)) = 0;
        return v;
    };

    const Nanos start = clock.now();
    *noise = Noise{test::burst_read_frame(0, n), 0, 0};
    auto bridge = open();
    bridge->write_n_registers(0, values);
    EXPECT_EQ(read_back_written(*bridge, 0, image, compared), image);
    EXPECT_EQ(noise->seen, 1);
    EXPECT_LT(clock.now() - start, Nanos(SC18IM704PWJ::QUIET_LISTEN));  // no listening

    for (auto kind : {Noise::Kind::Insert, Noise::Kind::Replace}) {
        for (int position = 0; position <= n; ++position) {
            if (kind == Noise::Kind::Replace && position == n) continue;
            SCOPED_TRACE((kind == Noise::Kind::Insert ? "inserted before byte " : "replacing byte ") +
                         std::to_string(position));
            *noise = Noise{test::burst_read_frame(0, n), 1, 1, position, kind};
            bridge.reset();
            bridge = open();
            bridge->write_n_registers(0, values);
            EXPECT_EQ(at_compared(read_back_written(*bridge, 0, image, compared)),
                      at_compared(image));
        }
    }

    kit->chip().set_stuck(REG.VOVDIS.address, 0x2A);
    *noise = Noise{test::burst_read_frame(0, n), 0, 0};
    bridge.reset();
    bridge = open();
    bridge->write_n_registers(0, values);
    EXPECT_EQ(read_back_written(*bridge, 0, image, compared).at(REG.VOVDIS.address), 0x2A);
    EXPECT_EQ(noise->seen, 2);  // read again, on a line that must stay quiet
}

}  // namespace
}  // namespace qvr
