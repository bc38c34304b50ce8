// The instrument back-end against a fake runtime library that records every call: the order
// and arguments of the calls, the waits between them, and the failures a user can meet.
#include "core/transport/digilent_ad2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "backends/fake_dwf.h"
#include "core/errors.h"
#include "build_paths.h"

namespace qvr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;
using test::FakeDwf;
using test::LoggingClock;

// Each test gets a fresh fake and a clock tied to it. Waits are recorded as lines among the
// library calls, so one list shows the order of both.
class DigilentAD2Test : public ::testing::Test {
protected:
    // An instrument on the fake library.
    std::unique_ptr<DigilentAD2> make(DigilentAD2::Settings s = {}) {
        // Replaces whatever library path the test gave. Tests that need a path that fails to load
        // therefore construct DigilentAD2 directly.
        s.library = QVR_FAKE_DWF_PATH;
        return std::make_unique<DigilentAD2>(97, s, clock);
    }

    FakeDwf fake;
    // Built from the fake, so it must be declared after it.
    LoggingClock clock{fake};
};

// With a supply, the voltage is set and enabled and 200 ms pass before the bus is set up; without
// one, those steps are absent. The 1000 ms wait comes last in both cases.
TEST_F(DigilentAD2Test, ConstructionOpensPowersAndChecksTheBusInOrder) {
    struct Case {
        const char* name;
        DigilentAD2::Settings settings;
        Lines expected;
    };
    const Case cases[] = {
        {"defaults: no supply, pins 0 and 1",
         {},
         {"FDwfDeviceConfigOpen(-1, 3)", "FDwfDigitalI2cRateSet(7, 100000)",
          "FDwfDigitalI2cSclSet(7, 0)", "FDwfDigitalI2cSdaSet(7, 1)", "FDwfDigitalI2cClear(7)",
          "wait 1000 ms"}},
        {"3.3 V supply, pins 2 and 3",
         {.scl_pin = 2, .sda_pin = 3, .psu = 3.3},
         {"FDwfDeviceConfigOpen(-1, 3)", "FDwfAnalogIOChannelNodeSet(7, 0, 0, 1)",
          "FDwfAnalogIOChannelNodeSet(7, 0, 1, 3.3)", "FDwfAnalogIOEnableSet(7, 1)", "wait 200 ms",
          "FDwfDigitalI2cRateSet(7, 100000)", "FDwfDigitalI2cSclSet(7, 2)",
          "FDwfDigitalI2cSdaSet(7, 3)", "FDwfDigitalI2cClear(7)", "wait 1000 ms"}},
    };
    for (const auto& c : cases) {
        // The fake keeps its record across the cases, so the mark separates this case's calls from
        // the earlier ones.
        const auto mark = fake.calls().size();
        {
            // The inner scope destroys the object before the check for the closing call below.
            auto ad2 = make(c.settings);
            EXPECT_THAT(fake.calls_after(mark), ElementsAreArray(c.expected)) << c.name;
        }
        // The instrument it opened is freed again for the next action.
        EXPECT_EQ(fake.calls().back(), "FDwfDeviceCloseAll()") << c.name;
    }
}

// The address byte is the 7-bit address 97 shifted left by one: 97 x 2 = 194. In these reads the
// fake answers each register with its own number, so a wrong start address or count would show in
// the values.
TEST_F(DigilentAD2Test, TransfersUseAddressByte194AndPauseAfterEach) {
    auto ad2 = make();
    std::vector<int> values(48);
    // The expected text starts with the register address 0, followed by the values 128 to 175.
    // That makes 49 bytes for 48 registers, the length in the last write.
    std::string listed = "[0";
    for (int i = 0; i < 48; ++i) {
        values[i] = 0x80 + i;
        listed += " " + std::to_string(values[i]);
    }
    listed += "]";

    const auto mark = fake.calls().size();
    EXPECT_EQ(ad2->read_register(5), 5);
    EXPECT_EQ(
        ad2->read_n_registers(28, 15),
        (std::vector<std::uint8_t>{28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42}));
    ad2->write_register(23, 1);
    ad2->write_n_registers(0, values);
    EXPECT_THAT(fake.calls_after(mark),
                ElementsAre("FDwfDigitalI2cWriteRead(7, 194, [5], 1, 1)", "wait 100 ms",
                            "FDwfDigitalI2cWriteRead(7, 194, [28], 1, 15)", "wait 100 ms",
                            "FDwfDigitalI2cWrite(7, 194, [23 1], 2)", "wait 100 ms",
                            "FDwfDigitalI2cWrite(7, 194, " + listed + ", 49)", "wait 100 ms"));
}

TEST_F(DigilentAD2Test, SupplyMustLieBetweenHalfAVoltAndFiveVolts) {
    // NaN is a case of its own because it compares false with both limits, so a plain test for too
    // low or too high would let it through.
    for (double psu : {0.4, 5.1, std::nan("")}) {
        // A library path that cannot load shows that nothing was loaded before the refusal.
        DigilentAD2::Settings s{.psu = psu, .library = "/nonexistent/libdwf.so"};
        EXPECT_THROW(DigilentAD2(97, s, clock), InvalidArgument) << psu;
    }
    EXPECT_TRUE(fake.calls().empty());
    // Both limits are themselves allowed.
    for (auto [psu, text] : {std::pair{0.5, "0.5"}, {5.0, "5"}}) {
        const auto mark = fake.calls().size();
        make({.psu = psu});
        const auto calls = fake.calls_after(mark);
        // Stops the test before the indexing below could run past the end. Entry 0 is the opening
        // of the instrument, and the supply's two settings follow it.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], "FDwfAnalogIOChannelNodeSet(7, 0, 0, 1)");
        EXPECT_EQ(calls[2], std::string("FDwfAnalogIOChannelNodeSet(7, 0, 1, ") + text + ")");
    }
}

TEST_F(DigilentAD2Test, NotAcknowledgedTransfersFailWithTheirCountAndIndicator) {
    auto ad2 = make();
    // Set after construction, so the setup runs with the fake's normal answers and the transfers
    // below are what meets the indicator.
    fake.set("nak", 2);
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {[&] { ad2->read_n_registers(28, 15); }, "AD2: error reading 15 registers : iNak = 2."},
        {[&] { ad2->read_register(0); }, "AD2: error reading 1 registers : iNak = 2."},
        {[&] {
             ad2->write_n_registers(0, {1, 2, 3});
         },
         "AD2: error writing 3 registers : iNak = 2."},
        {[&] { ad2->write_register(23, 1); }, "AD2: error writing 1 registers : iNak = 2."},
    };
    for (const auto& c : cases) {
        // The catch gives access to the message, which has to match in full. An error of another
        // type escapes the handler and fails the test.
        try {
            c.call();
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const ConnectionError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(DigilentAD2Test, ConstructionFailuresAreConnectionErrorsAndLeaveNothingOpen) {
    struct Case {
        const char* answer;  // the fake answers 0 to this
        const char* text;
        bool opened;  // an instrument was opened, so it must be closed again
    };
    const Case cases[] = {
        {"bus", "Digilent AD2 I2C bus error. Check the pull-ups.", true},
        {"device", "AD2: no instrument could be opened", false},
    };
    for (const auto& c : cases) {
        // The checks below read the whole record without a mark, so each case needs a fresh fake.
        fake.reset();
        fake.set(c.answer, 0);
        try {
            make({.psu = 3.3});
            ADD_FAILURE() << c.answer;
        } catch (const ConnectionError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.text));
        }
        const auto calls = fake.calls();
        // This wait ends a successful construction, so its absence shows that the failure cut the
        // sequence short.
        EXPECT_THAT(calls, ::testing::Not(::testing::Contains("wait 1000 ms"))) << c.answer;
        // A failed bus check must still release the instrument, while a failed opening leaves
        // nothing to close.
        EXPECT_EQ(calls.back() == "FDwfDeviceCloseAll()", c.opened) << c.answer;
    }
    try {
        // The message has to name the path, so that a user can tell which library was not found.
        DigilentAD2(97, {.library = "/nonexistent/libdwf.so"}, clock);
        ADD_FAILURE() << "a missing library was loaded";
    } catch (const ConnectionError& e) {
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/libdwf.so"));
    }
}

// The handle 42 differs from the 7 that the fake gives out on opening, so the calls prove which
// instrument is used. The list is compared whole and after the object is gone: an opening, a
// supply step or a closing call would each fail the match.
TEST_F(DigilentAD2Test, HandedInInstrumentIsUsedAsGivenAndLeftOpen) {
    auto lib = DwfLibrary::load(QVR_FAKE_DWF_PATH);
    {
        DigilentAD2 ad2(97, lib, 42, {}, clock);
        ad2.write_register(23, 1);
    }
    EXPECT_THAT(
        fake.calls(),
        ElementsAre("FDwfDigitalI2cRateSet(42, 100000)", "FDwfDigitalI2cSclSet(42, 0)",
                    "FDwfDigitalI2cSdaSet(42, 1)", "FDwfDigitalI2cClear(42)", "wait 1000 ms",
                    "FDwfDigitalI2cWrite(42, 194, [23 1], 2)", "wait 100 ms"));
}

// The object is closed by hand and then destroyed, and the count of one shows that the destructor
// does not close a second time. A read in between must throw instead of using the closed
// instrument.
TEST_F(DigilentAD2Test, CloseInterfaceClosesOnceAndEndsTheObject) {
    {
        auto ad2 = make();
        ad2->close_interface();
        EXPECT_THROW(ad2->read_register(0), ConnectionError);
    }
    const auto calls = fake.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FDwfDeviceCloseAll()"), 1);
    EXPECT_EQ(calls.back(), "FDwfDeviceCloseAll()");
}

TEST_F(DigilentAD2Test, OutOfRangeBytesAreRefusedBeforeAnyTransfer) {
    auto ad2 = make();
    const auto mark = fake.calls().size();
    EXPECT_THROW(ad2->write_register(0, 256), ValueError);
    // One bad value refuses the whole write, including the valid byte before it.
    EXPECT_THROW(ad2->write_n_registers(0, {1, -1}), ValueError);
    EXPECT_THROW(ad2->read_n_registers(256, 1), ValueError);
    // The count has the same upper limit as the address: 256 is refused even from register 0.
    EXPECT_THROW(ad2->read_n_registers(0, 256), ValueError);
    // 128 is the first value that does not fit a 7-bit address. The address is a plain member that
    // can change after construction, so the check has to happen at the transfer.
    ad2->i2c_address = 128;
    EXPECT_THROW(ad2->read_register(0), ValueError);
    EXPECT_TRUE(fake.calls_after(mark).empty());
}

}  // namespace
}  // namespace qvr
