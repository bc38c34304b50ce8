// The --backend option and the instrument's options of qvr62471-cli.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_runner.h"

using ::testing::HasSubstr;

// Status 1 marks a command line that is refused, where 3 stands for a device that cannot be
// reached. An option that suits one back end is refused with another even when its value is good,
// as --psu 3.3 is without ad2.
TEST(CliBackend, MisplacedOrBadOptionsAreUsageErrors) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"dump --backend usb", "unknown --backend 'usb'"},
        {"dump --backend ad2 --port ttyUSB0", "--port does not apply to --backend ad2"},
        {"dump --backend ad2 --simulate", "--simulate does not apply"},
        {"dump --simulate --psu 3.3", "--psu does not apply to --backend bridge"},
        {"dump --backend rpi4 --scl 2", "--scl does not apply to --backend rpi4"},
        {"dump --backend ad2 --psu 3,3", "--psu needs a number"},
        {"dump --backend ad2 --sda -1", "--sda needs a pin number"},
        // Supplies out of range are refused before the instrument's library is looked for.
        {"dump --backend ad2 --psu 5.1", "between 0.5 and 5.0 V"},
        {"dump --backend ad2 --psu 0.4", "between 0.5 and 5.0 V"},
        {"dump --backend ad2 --psu", "--psu: 1 required VOLTS missing"},
    };
    // The bad values sit close to good ones: 5.1 and 0.4 lie 0.1 V outside the range, "3,3" must
    // not pass as 3, and the -1 after --sda has to be taken as its value rather than as an option.
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
    }
}

TEST(CliBackend, BridgeIsTheDefaultAndCanBeNamed) {
    for (const char* args : {"dump --simulate", "dump --backend bridge --simulate"}) {
        auto r = run_cli(args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        // As many lines as `image` prints values, so a dump cut short fails here.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 48) << args;
    }
}

TEST(CliBackend, UnreachableBackEndsAreDeviceProblems) {
    // Neither the instrument's runtime nor an I2C bus device is on a build machine.
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"dump --backend ad2", "AD2:"},
        {"dump --backend rpi4", "/dev/i2c-1"},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        // These command lines are valid, so the status has to be 3 and not the 1 of a usage error.
        EXPECT_EQ(r.status, 3) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
    }
}
