// The hostile configuration files through the command line: `image` refuses each with exit
// status 2 and one line naming the file (and the key where one is at fault), where it once ate
// all memory, overflowed the stack, read /dev/zero without end or printed a wrong image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "build_paths.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string corpus(const std::string& name) {
    return std::string(QVR_TEST_DATA_DIR) + "/../../fuzz/corpus/yaml/" + name;
}

TEST(CliHostileFiles, ImageRefusesEachWithOneLineAndStatus2) {
    const std::string kit = "(BETA 3380, RTH0 10000, RDIV 22000, T0 298.15)";
    const std::string range = "from -89.0 to 300.8 °C";
    struct Case {
        std::string file;
        std::vector<std::string> parts;
    } cases[] = {
        {corpus("comma.yaml"), {":1: the file holds no mapping of settings"}},
        {corpus("comma_pptt.yaml"), {":1: the file holds no mapping of settings"}},
        {corpus("long_integer.yaml"), {":1: BOOSTLP_TMULT: integer out of range: 111"}},
        {corpus("alias_bomb.yaml"), {":5: l4: the file holds more than 50000 values"}},
        {corpus("temp_cold_charge_minus300.yaml"),
         {"TEMP_COLD_CHARGE: -300.0 °C cannot be coded", kit, range}},
        {corpus("temp_hot_discharge_inf.yaml"), {"TEMP_HOT_DISCHARGE: inf °C", kit, range}},
        {corpus("temp_hot_discharge_1000.yaml"), {"TEMP_HOT_DISCHARGE: 1000.0 °C", range}},
        {corpus("temp_hot_charge_nan.yaml"), {"TEMP_HOT_CHARGE: nan °C", range}},
        {"/dev/zero", {"/dev/zero: the file is larger than 1 MiB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult r = run_cli("image " + c.file);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, StartsWith(c.file));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const auto& part : c.parts) EXPECT_THAT(r.err, HasSubstr(part));
    }
}

}  // namespace
