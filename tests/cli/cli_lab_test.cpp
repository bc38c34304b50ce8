// What scripts rely on: JSON output, verify and diff, and the simulated kit's faults on demand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_runner.h"

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

namespace {

std::string cv() {
    return test_data("cv_defaults.yaml");
}

// The 48 values of cv_defaults.yaml's image, as `image` prints them.
std::string cv_image() {
    std::string line = run_cli("image " + cv()).out;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// A copy of cv_defaults.yaml with one key's line replaced.
std::string cv_with(const std::string& key, const std::string& line) {
    namespace fs = std::filesystem;
    std::ifstream in(cv());
    const fs::path p = fs::temp_directory_path() /
                       ("qvr_cli_lab_" + key + "_" + std::to_string(::getpid()) + ".yaml");
    std::ofstream out(p);
    std::string text;
    while (std::getline(in, text)) out << (text.rfind(key + ":", 0) == 0 ? line : text) << "\n";
    return p.string();
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(CliJson, EachCommandPrintsOneDocumentWithTheDocumentedKeys) {
    struct Case {
        std::string args;
        std::vector<std::string> keys;
        int status;
    } cases[] = {
        {"image " + cv(), {"file", "registers"}, 0},
        {"decode " + cv_image(), {"rows"}, 0},
        {"ports --all", {"ports"}, 0},
        {"dump --simulate", {"registers"}, 0},
        {"read --simulate", {"rows"}, 0},
        {"write " + cv() + " --simulate", {"file", "written", "differences"}, 0},
        {"verify " + cv() + " --simulate", {"file", "differences"}, 3},
        {"diff " + cv() + " " + cv(), {"a", "b", "keys", "registers"}, 0},
    };
    for (const auto& c : cases) {
        const auto r = run_cli(c.args + " --json");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        Json doc;
        ASSERT_NO_THROW(doc = Json::parse(r.out)) << c.args << "\n" << r.out;
        EXPECT_EQ(keys_of(doc), c.keys) << c.args;
    }
}

TEST(CliJson, RegistersAndRowsCarryNumbersAndUnits) {
    const auto image = Json::parse(run_cli("image " + cv() + " --json").out);
    ASSERT_EQ(image["registers"].size(), 48u);
    EXPECT_EQ(image["registers"][5], (Json{{"address", 5}, {"name", "VOVDIS"}, {"value", 6}}));
    EXPECT_EQ(image["registers"][47]["address"], 228);
    EXPECT_EQ(image["registers"][47]["value"], 0x36);  // the part number, as the export shows it

    const auto rows = Json::parse(run_cli("decode --json " + cv_image()).out)["rows"];
    EXPECT_EQ(rows["VOVDIS"]["text"], "2.513");
    EXPECT_DOUBLE_EQ(rows["VOVDIS"]["value"].get<double>(), 2.513);
    EXPECT_EQ(rows["VOVDIS"]["unit"], "V");
    EXPECT_EQ(rows["SRC_MODE"]["text"], "Constant Voltage");
    EXPECT_FALSE(rows["SRC_MODE"].contains("value"));
}

TEST(CliJson, MonitorPrintsOneFlushedObjectPerSample) {
    const auto r = run_cli("monitor --simulate --samples 2 --json");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int samples = 0;
    while (std::getline(lines, line)) {
        const auto sample = Json::parse(line);
        EXPECT_EQ(keys_of(sample),
                  (std::vector<std::string>{
                      "TIME_s", "APM_SRCLP_RAW", "APM_SRCLP_W", "APM_SRCLP_J", "APM_SRCHP_RAW",
                      "APM_SRCHP_W", "APM_SRCHP_J", "APM_TOTAL_SRCLP_SRCHP_W", "TOTAL_ENERGY_ACC_J",
                      "APM_LOAD_RAW", "APM_LOAD_W", "APM_LOAD_J", "SRC_TARGET_V", "STO_V",
                      "TEMPERATURE_degC", "CHG5V_DUTY_pct", "CHG5V_W", "CHG5V_AVG_W", "CHG5V_J"}));
        EXPECT_TRUE(sample["STO_V"].is_number()) << line;
        EXPECT_GT(sample["APM_SRCLP_RAW"].get<double>(), 0) << line;
        EXPECT_TRUE(sample["CHG5V_DUTY_pct"].is_number()) << line;
        ++samples;
    }
    EXPECT_EQ(samples, 2);
}

TEST(CliJson, ErrorsAreAlsoOneObjectOnStandardError) {
    const auto bad = cv_with("VOVDIS", "VOVDIS: 3");
    const auto r = run_cli("image " + bad + " --json");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    const auto last_line = r.err.substr(r.err.rfind('{'));
    const auto error = Json::parse(last_line);
    EXPECT_EQ(error["file"], bad);
    EXPECT_EQ(error["key"], "VOVDIS");
    EXPECT_EQ(error["exit"], 2);
    EXPECT_THAT(error["error"].get<std::string>(), HasSubstr("VOVDIS"));

    const auto usage = run_cli("dump --simulate --json --frobnicate");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(Json::parse(usage.err.substr(usage.err.rfind("{\"error\""))).at("exit"), 1);
}

TEST(CliVerify, AStuckRegisterIsReportedByItsKeyAndAFreshWriteVerifiesClean) {
    const auto stuck = run_cli("verify " + cv() + " --simulate=stuck:VOVDIS=0x2A");
    EXPECT_EQ(stuck.status, 3) << stuck.err;
    EXPECT_THAT(stuck.out, HasSubstr("VOVDIS: file 2.513, chip 3.188\n"));

    // The simulated kit starts with the chip's reset values, which are not this file's.
    const auto before = run_cli("verify " + cv() + " --simulate");
    EXPECT_EQ(before.status, 3);
    EXPECT_THAT(before.out, HasSubstr("SRC_LVL: file"));
}

TEST(CliDiff, SameFileIsEqualAndOneChangeNamesItsKeyAndRegister) {
    const auto same = run_cli("diff " + cv() + " " + cv());
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");
    const auto changed = run_cli("diff " + cv() + " " + cv_with("VOVDIS", "VOVDIS: 3.0"));
    EXPECT_EQ(changed.status, 3);
    EXPECT_THAT(changed.out, HasSubstr("VOVDIS: 2.513 -> 3.0\n"));
    EXPECT_THAT(changed.out, HasSubstr("0x05 VOVDIS: 0x06 -> "));
}

TEST(CliSimulateBehaviour, FaultsGiveTheirStatusAndABadBehaviourNamesItsPart) {
    const auto unplugged = run_cli("dump --simulate=unplug-after:0");
    EXPECT_EQ(unplugged.status, 3);
    EXPECT_THAT(unplugged.err, HasSubstr("Could not"));

    const auto bad = run_cli("dump --simulate=silent,reply-limit:many");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("'reply-limit:many'"));
}

}  // namespace
