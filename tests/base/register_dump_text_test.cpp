// Register values pasted by a person: hex bytes only, the first wrong token named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/register_dump_text.h"

namespace qvr {
namespace {

TEST(RegisterDumpText, ReadsHexBytesAsTheExportLineAndHandsWriteThem) {
    EXPECT_EQ(parse_register_values("0x00, 0x08, 0x0A, 0xFF,\n"), (std::vector<int>{0, 8, 10, 255}));
    EXPECT_EQ(parse_register_values("0a 1F\tff 0X7e f"), (std::vector<int>{10, 31, 255, 126, 15}));
    EXPECT_EQ(parse_register_values(" , ,\n"), std::vector<int>{});
}

TEST(RegisterDumpText, AnythingButAByteInHexIsRefusedByName) {
    for (const char* token : {"-1", "-f", "0x-1", "+5", "0x+5", "0x100", "100", "0x", "x1", "0xZZ",
                              "1g", "0x1 A", "1.0", "0b1", " 0x0x1"}) {
        const std::string text = std::string("0x00 ") + token + " 0x01";
        try {
            parse_register_values(text);
            // "0x1 A" is two good tokens; every other one must be refused.
            EXPECT_EQ(std::string(token), "0x1 A");
        } catch (const ValueError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("is not a register value")) << token;
        }
    }
    try {
        parse_register_values("0x00, 0x-1, 0x02");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("'0x-1' is not a register value"));
    }
    // A long paste without separators is named by its start, not copied whole.
    try {
        parse_register_values(std::string(100000, '1'));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_LT(std::string(e.what()).size(), 100u);
    }
}

}  // namespace
}  // namespace qvr
