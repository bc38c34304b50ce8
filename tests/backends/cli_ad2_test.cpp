// qvr62471-cli on the instrument back-end, with the fake runtime library found under the
// system's own name through the loader's search path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/cli_runner.h"
#include "build_paths.h"

#if defined(__linux__)

namespace {

using ::testing::HasSubstr;

// The loader reads LD_LIBRARY_PATH when a program starts, so the variables set here act on
// programs started after SetUp. The calls come back to the test through a log file.
class CliAd2Test : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        dir = qvr::testing::scratch_folder() / "fake_dwf";
        fs::create_directories(dir);
        // create_symlink fails if the name already exists, so a link left by an interrupted run
        // has to go first.
        fs::remove(dir / "libdwf.so");
        fs::create_symlink(QVR_FAKE_DWF_PATH, dir / "libdwf.so");
        log = dir / "calls.log";
        fs::remove(log);
        ::setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
        ::setenv("FAKE_DWF_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        // FAKE_DWF_BUS is set by one test alone; clearing it here keeps its stuck bus out of the
        // tests that follow in this process.
        for (const char* name : {"LD_LIBRARY_PATH", "FAKE_DWF_LOG", "FAKE_DWF_BUS"})
            ::unsetenv(name);
        std::filesystem::remove_all(dir);
    }
    std::string calls() const {
        // If no log was written, the result is an empty string.
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::filesystem::path dir, log;
};

TEST_F(CliAd2Test, DumpPassesSupplyAndPinsToTheInstrument) {
    auto r = run_cli("dump --backend ad2 --psu 3.3 --scl 2 --sda 3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 48);
    const auto c = calls();
    EXPECT_THAT(c, HasSubstr("FDwfAnalogIOChannelNodeSet(7, 0, 1, 3.3)\n"));
    EXPECT_THAT(c, HasSubstr("FDwfDigitalI2cSclSet(7, 2)\nFDwfDigitalI2cSdaSet(7, 3)\n"));
    EXPECT_THAT(c, HasSubstr("FDwfDigitalI2cWriteRead(7, 194, [0], 1, 43)\n"));
    // Closing has to be the last call, so nothing touches the instrument after its release.
    EXPECT_THAT(c, ::testing::EndsWith("FDwfDeviceCloseAll()\n"));
}

TEST_F(CliAd2Test, StuckBusIsReportedAsADeviceProblem) {
    ::setenv("FAKE_DWF_BUS", "0", 1);
    auto r = run_cli("dump --backend ad2");
    EXPECT_EQ(r.status, 3);
    // The exact match also rules out further lines on the error stream.
    EXPECT_EQ(r.err, "Digilent AD2 I2C bus error. Check the pull-ups.\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace

#endif
