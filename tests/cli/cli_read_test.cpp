// qvr62471-cli decode and read: the Read tab's rows as lines, from hex values or the kit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "core/chip/qvr62471b.h"
#include "core/form/qvr62471b_model.h"
#include "core/number_text.h"
#include "form/form_test_support.h"

namespace qvr {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The simulated kit's registers after power-on, as "dump --simulate" shows them.
std::vector<int> kit_registers() {
    auto dump = run_cli("dump --simulate");
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<int> values;
    // Each line is taken as three words (address, name, value), and reading stops at the first
    // incomplete set. Values are stored by position, so regs[5] is VOVDIS only while the dump
    // lists registers from address 0 without a gap.
    std::istringstream lines(dump.out);
    std::string address, name, value;
    while (lines >> address >> name >> value) values.push_back(std::stoi(value, nullptr, 16));
    // The Read tab reads 48 registers from address 0: the part number sits higher up.
    values.resize(48, 0xFF);
    // The resize leaves 48 entries whatever was parsed: a longer dump is cut and a shorter one is
    // filled up with 0xFF. That is the count decode insists on.
    return values;
}

// Writes the values as decode takes them: {5, 58} becomes "0x05 0x3A". The separator goes before
// every value but the first, so nothing trails the last one.
std::string hex_args(const std::vector<int>& values, const std::string& separator = " ") {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? separator : "") + ("0x" + hex_text(static_cast<std::uint64_t>(values[i]), 2));
    return out;
}

// What the Read tab shows for these registers, one "ID: text" line per row.
std::string read_tab_lines(const std::vector<int>& values) {
    // The expected text comes from the model run in this process, so the tests compare the program
    // with the Read tab itself and not with a copied list of rows.
    testing::RecordingDialogs dialogs;
    QVR62471B_Model model(dialogs, "");
    model.read_tab_init();
    model.read_tab.read_display_registers(values);
    std::string out;
    for (const auto& [id, text] : model.read_tab.shown_texts()) out += id + ": " + text + "\n";
    return out;
}

// The match is anchored at the start of the line and includes the colon, so asking for T0 does not
// find the RTH0 row. A missing row gives an empty string, which fails the caller's comparison.
std::string line_of(const std::string& out, const std::string& id) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(id + ": ", 0) == 0) return line;
    return "";
}

TEST(CliRead, ReadAndDecodePrintWhatTheReadTabShows) {
    const auto regs = kit_registers();
    const std::string expected = read_tab_lines(regs);

    // The expected rows come from the registers of an earlier dump, so this also relies on the
    // simulated kit powering up the same in each run.
    auto read = run_cli("read --simulate");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, expected);
    // The wording is spelt out for two rows because the comparison above would still pass if the
    // model and the program changed their text together.
    EXPECT_EQ(line_of(read.out, "IRQ_I2CRDY_ENABLE"), "IRQ_I2CRDY_ENABLE: True");
    EXPECT_EQ(line_of(read.out, "BOOSTLP_ENABLE"), "BOOSTLP_ENABLE: Enable");

    auto from_args = run_cli("decode " + hex_args(regs));
    EXPECT_EQ(from_args.status, 0) << from_args.err;
    EXPECT_EQ(from_args.out, expected);
    // A register export pasted on standard input, as the Write tab copies it.
    auto from_stdin = run_cli("decode", hex_args(regs, ", ") + "\n");
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, expected);
}

TEST(CliRead, RefusedRegisterValuesPrintInvalidAndTheRestDecodes) {
    auto regs = kit_registers();
    regs[5] = 0x40;   // VOVDIS
    regs[42] = 0x3A;  // SRC
    auto r = run_cli("decode " + hex_args(regs));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(r.out, "VOVDIS"), "VOVDIS: Invalid (0x40)");
    EXPECT_EQ(line_of(r.out, "SRCDATA"), "SRCDATA: Invalid (0x3A)");
    // VCHRDY is left as the kit reports it: a refused value must spoil its own row only.
    EXPECT_EQ(line_of(r.out, "VCHRDY"), "VCHRDY: 2.550");
    EXPECT_EQ(r.out, read_tab_lines(regs));
}

TEST(CliRead, ThermistorOptionsStandInForTheReadTabsEntries) {
    const auto regs = kit_registers();
    // Only two of the four thermistor options are given. The 3380 and 22000 in the expected
    // temperature are therefore the values that must hold when --beta and --rdiv are left out.
    auto r = run_cli("decode " + hex_args(regs) + " --rth0 20000 --t0 300");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(r.out, "RTH0"), "RTH0: 20000");
    const int code = regs[QVR62471B::REG.TEMPCOLDCH.address];
    EXPECT_EQ(line_of(r.out, "TEMP_COLD_CHARGE"),
              "TEMP_COLD_CHARGE: " +
                  fixed_text(QVR62471B::TEMP_to_temperature(code, 3380, 20000.0, 22000, 300.0), 2));

}

TEST(CliRead, ThermistorOptionsFollowOneRuleInEveryCommand) {
    const std::string values = hex_args(kit_registers());
    for (const std::string& command : std::vector<std::string>{
             "decode " + values, "read --simulate", "monitor --simulate --samples 1"}) {
        // Each kind of bad value once per command, the options taking turns.
        for (const auto& [option, bad] : {std::pair{"--rth0", "abc"}, {"--beta", "0"},
                                          {"--rdiv", "-5"}, {"--t0", "nan"}, {"--rth0", "inf"},
                                          {"--beta", "1e999"}, {"--t0", "10k"}}) {
            // The bad values include ones a plain floating-point parser lets through: "nan" and
            // "inf" parse, "10k" parses up to the k, and 1e999 is beyond the range of a double.
            auto r = run_cli(command + " " + option + " " + bad);
            EXPECT_EQ(r.status, 1) << command << " " << option << " " << bad;
            EXPECT_THAT(r.err, HasSubstr(std::string(option) + ": needs a positive number, not '" +
                                         bad + "'"))
                << command;
            // Empty output shows that the options are checked before a row or sample is printed.
            EXPECT_EQ(r.out, "") << command << " " << option << " " << bad;
        }
    }
}

TEST(CliRead, DecodeTakesOnlyBytesWrittenInHex) {
    // With 47 good values in front, the bad one is the 48th. The count is then right, and only the
    // spelling of the last value can be the reason for refusal.
    const std::string head = hex_args(std::vector<int>(47, 0));
    for (const char* bad : {"-1", "-f", "0x-1", "+5", "0x100", "1e1", "0x1G"}) {
        // Among the arguments, and pasted on standard input.
        for (const auto& r : {run_cli("decode " + head + " " + bad),
                              run_cli("decode", head + ", " + bad + "\n")}) {
            // A lenient base-16 parser would take most of these: "-f" as -15, "1e1" as 481, "0x1G"
            // as 1 with the G left over. "0x100" is 256, one more than a byte holds.
            EXPECT_EQ(r.status, 2) << bad << "\n" << r.err;
            EXPECT_EQ(r.err, std::string("decode: '") + bad +
                                 "' is not a register value (a hexadecimal byte such as 0x1A)\n");
            EXPECT_EQ(r.out, "") << bad;
        }
    }
    // A line copied from `image`, its trailing comma and all.
    auto r = run_cli("decode " + hex_args(kit_registers(), ", ") + ",");
    // The empty piece after the last comma must not count as a 49th value or as a bad one.
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CliRead, BadInputAndAMissingChipEndWithTheirStatus) {
    struct Case {
        std::string args, stdin_text;
        int status;
        std::string message;
    } cases[] = {
        {"decode 0x00 0x01", "", 2, "48 register values are needed, 2 were given"},
        {"decode", "0x00 0xZZ", 2, "'0xZZ' is not a register value"},
        {"read --port ttyNOWHERE", "", 3, "Could not write/read QVR registers."},
        {"read", "", 1, "give either --port NAME or --simulate"},
        // A part number that is not digits: the dump cannot be confirmed and is not printed.
        {"dump --simulate=stuck:PN2=0x3A", "", 3, "unexpected bytes on the line"},
    };
    for (const auto& c : cases) {
        // Standard input is given even when empty, so "decode 0x00 0x01" is judged on its two
        // arguments and cannot wait for a terminal.
        auto r = run_cli(c.args, c.stdin_text);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
        EXPECT_THAT(r.out, Not(HasSubstr("VOVDIS"))) << c.args;
    }
}

// A behaviour value at either end of a byte reaches the chip as given.
TEST(CliRead, StuckRegisterValuesAtTheirBoundsShowInTheDump) {
    for (const char* value : {"0xFF", "0x00"}) {
        auto r = run_cli(std::string("dump --simulate=stuck:VOVDIS=") + value);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::string("0x05 VOVDIS ") + value + "\n"));
    }
}

TEST(CliRead, JsonValueIsWhatEveryRowsTextMeans) {
    auto regs = kit_registers();
    // Counters whose hexadecimal digits would also read as a decimal number, or as none.
    for (auto [address, value] : {std::pair{28, 0x10}, {29, 0x1E}, {30, 0x00}, {31, 0xB2},
                                  {32, 0xA1}, {33, 0x00}, {34, 0x00}, {35, 0x00}, {36, 0x1E}})
        regs[static_cast<std::size_t>(address)] = value;
    // Only the decode run below sees these changes; the read run has the kit's own registers, so
    // the loop checks each value against its row's text and not against fixed numbers.
    regs[5] = 0x40;  // VOVDIS: a code the chip never reports
    for (const auto& r : {run_cli("decode --json " + hex_args(regs)),
                          run_cli("read --json --simulate")}) {
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = nlohmann::json::parse(r.out).at("rows");
        // Without rows the loop below would pass having checked nothing.
        ASSERT_FALSE(rows.empty());
        for (const auto& [id, row] : rows.items()) {
            const std::string text = row.at("text");
            const auto& value = row.at("value");
            // The key must be there even for a row without a unit, where it holds null.
            ASSERT_TRUE(row.contains("unit")) << id;
            // The counters have to be tested before the number branch: "001E10" also parses as the
            // decimal 1e10, while its meaning is hexadecimal 0x1E10, 7696.
            if (id.rfind("APM_", 0) == 0 && id.find("ENABLE") == std::string::npos &&
                id != "APM_MODE" && id != "APM_WINDOW") {
                EXPECT_EQ(value, std::stoll(text, nullptr, 16)) << id << " " << text;
            } else if (text == "True" || text == "Enable" || text == "False" || text == "Disable") {
                EXPECT_EQ(value, text == "True" || text == "Enable") << id;
            } else if (text == "n/a" || text == "No Value." || text.rfind("Invalid (", 0) == 0) {
                EXPECT_TRUE(value.is_null()) << id << " " << text;
            } else if (parse_number_text(text)) {
                // The type is asserted first because get<double>() throws on a string or null.
                ASSERT_TRUE(value.is_number()) << id << " " << text;
                EXPECT_DOUBLE_EQ(value.get<double>(), *parse_number_text(text)) << id;
            } else {
                EXPECT_EQ(value, text) << id;
            }
        }
    }
    const auto rows = nlohmann::json::parse(run_cli("decode --json " + hex_args(regs)).out)["rows"];
    // Each counter spans three registers, lowest byte first: registers 28 to 30 hold 0x10, 0x1E
    // and 0x00, giving 0x001E10 = 16 + 30 * 256 = 7696.
    const struct {
        const char* id;
        nlohmann::json text, value;
    } cases[] = {
        {"APM_BSTLP", "001E10", 7696},      {"APM_BSTHP", "00A1B2", 41394},
        {"APM_LOAD", "1E0000", 1966080},    {"VOVDIS", "Invalid (0x40)", nullptr},
        {"VCHRDY", "2.550", 2.55},          {"BOOSTLP_ENABLE", "Enable", true},
        {"IRQ_I2CRDY_ENABLE", "True", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows[c.id]["text"], c.text) << c.id;
        EXPECT_EQ(rows[c.id]["value"], c.value) << c.id;
    }
    // A unit for every row that has one, degrees Celsius spelt one way.
    for (const auto& [id, unit] : {std::pair{"VOVDIS", nlohmann::json("V")}, {"RTH0", "Ohm"},
                                   {"BETA", "K"}, {"T0", "K"}, {"TEMP_COLD_CHARGE", "°C"},
                                   {"CURRENT_TEMP", "°C"}, {"CHG5V_THRESH", "V"},
                                   {"APM_WINDOW", "ms"}, {"BUCK_TMULT", nullptr}})
        EXPECT_EQ(rows[id]["unit"], unit) << id;
}

}  // namespace
}  // namespace qvr
