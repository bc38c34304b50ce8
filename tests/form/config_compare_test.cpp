// Configurations compared by meaning: with a chip's registers (verify) and with each other (diff).
#include "core/form/config_compare.h"

#include <gtest/gtest.h>

#include "core/chip/qvr62471b.h"
#include "core/yaml_io.h"
#include "form/form_test_support.h"
#include "build_paths.h"

namespace qvr {
namespace {

ConfigMap defaults() {
    return read_yaml_file(std::string(QVR_TEST_DATA_DIR) + "/cv_defaults.yaml");
}

TEST(ConfigCompareTest, AChipHoldingTheFilesImageVerifiesCleanEvenWhereTheTextsDiffer) {
    testing::RecordingDialogs dialogs;
    ConfigMap file = defaults();
    const auto image = image_of(file);
    // 2.5 is not a level of the list: the chip keeps the nearest code, the same as 2.513's.
    file.set("VOVDIS", Value(2.5130));
    EXPECT_TRUE(verify_against_chip(file, image, dialogs).empty());
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST(ConfigCompareTest, VerifyNamesEachKeyWhoseRegisterHoldsSomethingElse) {
    testing::RecordingDialogs dialogs;
    const ConfigMap file = defaults();
    auto chip = image_of(file);
    chip[5] = 0x2A;    // VOVDIS
    chip[21] ^= 0x01;  // the I2C-ready interrupt enable
    const auto diffs = verify_against_chip(file, chip, dialogs);
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0].key, "VOVDIS");
    EXPECT_EQ(diffs[0].first, "2.513");
    EXPECT_NE(diffs[0].second, diffs[0].first);
    EXPECT_EQ(diffs[1].key, "IRQ_I2CRDY_ENABLE");
    EXPECT_EQ(diffs[1].first, "True");
    EXPECT_EQ(diffs[1].second, "False");
}

// A key whose row reads a measurement decodes whatever the chip measured: it is neither a
// difference nor a match, and verify names it as not compared.
TEST(ConfigCompareTest, KeysOnRegistersTheChipDoesNotKeepAreLeftOutOfTheComparison) {
    testing::RecordingDialogs dialogs;
    ConfigMap file = defaults();
    file.set("STODATA", Value(3.1));
    file.set("CURRENT_TEMP", Value(25.0));
    auto chip = image_of(file);
    chip[QVR62471B::REG.STO.address] = 0x80;
    chip[QVR62471B::REG.TEMP.address] = 0x40;
    EXPECT_TRUE(verify_against_chip(file, chip, dialogs).empty());
    EXPECT_EQ(keys_not_kept_by_chip(file), (std::vector<std::string>{"STODATA", "CURRENT_TEMP"}));
    // The thermistor's numbers are no register at all: nothing the chip could be asked about.
    EXPECT_TRUE(keys_not_kept_by_chip(defaults()).empty());
}

TEST(ConfigCompareTest, DiffListsKeysThatMeanSomethingElseAndTheRegistersTheyMove) {
    testing::RecordingDialogs dialogs;
    const ConfigMap a = defaults();
    ConfigMap b = a;
    b.set("VOVDIS", Value(3.0));
    b.set("VCHRDY", Value(2.552));  // rounds to 2.550's code
    b.set("SRC_LVL", Value(1.0));   // rounds to 1.005's code
    b.set("RTH0", Value(10000.0));  // not on the chip: compared as numbers
    b.set("EXTRA", Value("x"));
    const auto keys = differing_keys(a, b, dialogs);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, "VOVDIS");
    EXPECT_EQ(keys[0].first, "2.513");
    EXPECT_EQ(keys[0].second, "3.0");
    EXPECT_EQ(keys[1].key, "EXTRA");
    EXPECT_EQ(keys[1].first, std::nullopt);
    EXPECT_EQ(keys[1].second, "x");
    b = a;
    b.set("VOVDIS", Value(3.0));
    const auto regs = differing_registers(image_of(a), image_of(b));
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].name, "VOVDIS");
    EXPECT_EQ(regs[0].address, 5);
    EXPECT_TRUE(differing_registers(image_of(a), image_of(a)).empty());
}

}  // namespace
}  // namespace qvr
