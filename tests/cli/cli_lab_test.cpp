// What scripts rely on: JSON output, verify and diff, and the simulated kit's faults on demand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "temp_folder.h"

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;

namespace {

std::string cv() {
    return test_data("cv_defaults.yaml");
}

// The 48 values of cv_defaults.yaml's image, as `image` prints them.
std::string cv_image() {
    std::string line = run_cli("image " + cv()).out;
    // Callers put this text in the middle of a command line and add options such as --json after
    // it, so the newline has to go. The status is not checked here: a failed `image` shows up in
    // the test that uses the values.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// A copy of cv_defaults.yaml with one key's line replaced, in a folder removed when the test
// program ends.
std::string cv_with(const std::string& key, const std::string& line) {
    // The counter keeps the copies apart: two calls for VOVDIS in a row give names such as
    // VOVDIS_0.yaml and VOVDIS_1.yaml, so a test can hold several variants of one key at once.
    static int count = 0;
    std::ifstream in(cv());
    const std::string p =
        (qvr::testing::scratch_folder() / (key + "_" + std::to_string(count++) + ".yaml")).string();
    std::ofstream out(p);
    // A line counts as the key's when it begins with the key and a colon, so indented lines and
    // comments stay as they are. `line` may be empty, which removes the key, or hold a newline,
    // which adds a further key. A key that is not in the file leaves the copy unchanged, without
    // an error.
    std::string text;
    while (std::getline(in, text)) out << (text.rfind(key + ":", 0) == 0 ? line : text) << "\n";
    // The stream is closed on return, so the text is in the file before the caller hands the path
    // to the program.
    return p;
}

// The keys come in the order of the document, since ordered_json keeps it. Comparisons with this
// list therefore fail on a changed order as well as on a missing or added key.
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
        {"verify " + cv() + " --simulate", {"file", "differences", "not_compared"}, 3},
        {"diff " + cv() + " " + cv(), {"a", "b", "keys", "registers"}, 0},
        {"summary " + test_data("two_runs_data.csv"),
         {"file", "duration_s", "runs", "samples", "missed_windows", "low_power_boost",
          "high_power_boost", "load", "charger_5v", "harvested_J", "load_J", "balance_J",
          "storage_V", "temperature_degC", "budget"},
         0},
    };
    // Each --simulate run starts with a new simulated kit. That is why verify ends with 3 although
    // the write of the same file came just before it.
    for (const auto& c : cases) {
        const auto r = run_cli(c.args + " --json");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        Json doc;
        // The parser refuses anything but white space after the document, so a stray line of text
        // on standard output fails here too.
        ASSERT_NO_THROW(doc = Json::parse(r.out)) << c.args << "\n" << r.out;
        EXPECT_EQ(keys_of(doc), c.keys) << c.args;
    }
}

TEST(CliJson, RegistersAndRowsCarryNumbersAndUnits) {
    const auto image = Json::parse(run_cli("image " + cv() + " --json").out);
    // The entries are indexed without a range check below, so a shorter list has to end the test
    // here.
    ASSERT_EQ(image["registers"].size(), 48u);
    EXPECT_EQ(image["registers"][5], (Json{{"address", 5}, {"name", "VOVDIS"}, {"value", 6}}));
    // Position and address are different things: entry 5 has address 5, but the last of the 48
    // entries has address 228.
    EXPECT_EQ(image["registers"][47]["address"], 228);
    EXPECT_EQ(image["registers"][47]["value"], 0x36);  // the part number, as the export shows it

    const auto rows = Json::parse(run_cli("decode --json " + cv_image()).out)["rows"];
    EXPECT_EQ(rows["VOVDIS"]["text"], "2.513");
    // A quantity's "value" is a JSON number beside its text; for a row of words, as SRC_MODE
    // below, it repeats the text.
    EXPECT_DOUBLE_EQ(rows["VOVDIS"]["value"].get<double>(), 2.513);
    EXPECT_EQ(rows["VOVDIS"]["unit"], "V");
    EXPECT_EQ(rows["SRC_MODE"]["text"], "Constant Voltage");
    EXPECT_EQ(rows["SRC_MODE"]["value"], "Constant Voltage");
}

TEST(CliJson, MonitorPrintsOneFlushedObjectPerSample) {
    const auto r = run_cli("monitor --simulate --samples 2 --json");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int samples = 0;
    // Each object has to fit on one line: one spread over several would fail to parse at its first
    // line.
    while (std::getline(lines, line)) {
        const auto sample = Json::parse(line);
        EXPECT_EQ(keys_of(sample),
                  (std::vector<std::string>{
                      "TIME_s", "APM_SRCLP_RAW", "APM_SRCLP_W", "APM_SRCLP_J", "APM_SRCHP_RAW",
                      "APM_SRCHP_W", "APM_SRCHP_J", "APM_TOTAL_SRCLP_SRCHP_W", "TOTAL_ENERGY_ACC_J",
                      "APM_LOAD_RAW", "APM_LOAD_W", "APM_LOAD_J", "SRC_TARGET_V", "STO_V",
                      "TEMPERATURE_degC", "CHG5V_DUTY_pct", "CHG5V_W", "CHG5V_AVG_W", "CHG5V_J"}));
        // The comparison of keys above would let a null or a string through, so the types are
        // checked on their own.
        EXPECT_TRUE(sample["STO_V"].is_number()) << line;
        EXPECT_GT(sample["APM_SRCLP_RAW"].get<double>(), 0) << line;
        EXPECT_TRUE(sample["CHG5V_DUTY_pct"].is_number()) << line;
        ++samples;
    }
    EXPECT_EQ(samples, 2);
}

TEST(CliJson, ErrorsAreAlsoOneObjectOnStandardError) {
    // An integer is refused where the key takes a decimal number: 3 fails, while 3.0 is accepted
    // in the CliDiff test below.
    const auto bad = cv_with("VOVDIS", "VOVDIS: 3");
    const auto r = run_cli("image " + bad + " --json");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    // The last opening brace starts the error object only as long as that object holds no object
    // of its own. Text before it on standard error is skipped.
    const auto last_line = r.err.substr(r.err.rfind('{'));
    const auto error = Json::parse(last_line);
    EXPECT_EQ(error["file"], bad);
    EXPECT_EQ(error["key"], "VOVDIS");
    EXPECT_EQ(error["exit"], 2);
    EXPECT_THAT(error["error"].get<std::string>(), HasSubstr("VOVDIS"));

    // Keys mapped together are each named on their own.
    const auto pair = run_cli("image " + cv_with("BUCK_TMULT", "BUCK_TMULT: 5") + " --json");
    EXPECT_EQ(pair.status, 2);
    const auto both = Json::parse(pair.err.substr(pair.err.rfind('{')));
    EXPECT_EQ(both["keys"], (Json{"BUCK_VLOAD", "BUCK_TMULT"}));
    EXPECT_TRUE(both["key"].is_null());
    // "keys" is a list even for a single key, so a script can read it in both cases, while "key"
    // is null as soon as two are at fault.
    EXPECT_EQ(error["keys"], (Json{"VOVDIS"}));

    const auto usage = run_cli("dump --simulate --json --frobnicate");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(Json::parse(usage.err.substr(usage.err.rfind("{\"error\""))).at("exit"), 1);
}

TEST(CliVerify, AStuckRegisterIsReportedByItsKeyAndAFreshWriteVerifiesClean) {
    const auto stuck = run_cli("verify " + cv() + " --simulate=stuck:VOVDIS=0x2A");
    EXPECT_EQ(stuck.status, 3) << stuck.err;
    // The file's 2.513 V is code 0x06 and the stuck 0x2A reads as 3.188 V: 36 codes for 0.675 V,
    // or 0.01875 V a code if the steps are even.
    EXPECT_THAT(stuck.out, HasSubstr("VOVDIS: file 2.513, chip 3.188\n"));

    // The simulated kit starts with the chip's reset values, which are not this file's.
    const auto before = run_cli("verify " + cv() + " --simulate");
    EXPECT_EQ(before.status, 3);
    EXPECT_THAT(before.out, HasSubstr("SRC_LVL: file"));
}

// The chip's measurements read whatever it measured: a file that names one gets it neither as a
// difference nor as confirmed, but named as not compared.
TEST(CliVerify, AKeyOnAMeasurementIsNamedAsNotCompared) {
    // The replacement holds two lines: VOVDIS keeps its value and STODATA is added, so the
    // measurement is the one thing new in this file.
    const auto file = cv_with("VOVDIS", "VOVDIS: 2.513\nSTODATA: 3.1");
    const auto text = run_cli("verify " + file + " --simulate");
    EXPECT_EQ(text.status, 3) << text.err;  // the kit's reset values differ elsewhere
    EXPECT_THAT(text.out, HasSubstr("STODATA: not compared, the chip does not keep what it sets\n"));
    EXPECT_THAT(text.out, Not(HasSubstr("STODATA: file")));
    const auto json = Json::parse(run_cli("verify " + file + " --simulate --json").out);
    EXPECT_EQ(json["not_compared"], (Json{"STODATA"}));
    for (const auto& d : json["differences"]) EXPECT_NE(d["key"], "STODATA");
}

TEST(CliDiff, SameFileIsEqualAndOneChangeNamesItsKeyAndRegister) {
    const auto same = run_cli("diff " + cv() + " " + cv());
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");
    const auto changed = run_cli("diff " + cv() + " " + cv_with("VOVDIS", "VOVDIS: 3.0"));
    EXPECT_EQ(changed.status, 3);
    EXPECT_THAT(changed.out, HasSubstr("VOVDIS: 2.513 -> 3.0\n"));
    // A changed key shows twice, once by its value in the file and once by its register's code.
    EXPECT_THAT(changed.out, HasSubstr("0x05 VOVDIS: 0x06 -> "));
}

TEST(CliDiff, KeysAreComparedByMeaningAndEachDifferenceCounts) {
    // 2.52 codes the same register value as 2.513: no key and no register differs.
    const auto same = run_cli("diff " + cv() + " " + cv_with("VOVDIS", "VOVDIS: 2.52") + " --json");
    // 2.52 is 0.007 V above 2.513, less than half of a step of about 0.019 V, so it rounds to the
    // same code 0x06.
    EXPECT_EQ(same.status, 0) << same.out;
    const auto doc = Json::parse(same.out);
    EXPECT_TRUE(doc["keys"].empty()) << same.out;
    EXPECT_TRUE(doc["registers"].empty());

    // A key that only one file has differs though the images are the same; its absent side is
    // null, and the text names it "(missing)".
    const auto extra = cv_with("VOVDIS", "VOVDIS: 2.513\nNOTE: \"bench 4\"");
    const auto text = run_cli("diff " + cv() + " " + extra);
    EXPECT_EQ(text.status, 3);
    // The whole output is compared, which also proves that no register line follows.
    EXPECT_EQ(text.out, "NOTE: (missing) -> bench 4\n");
    const auto json = Json::parse(run_cli("diff " + cv() + " " + extra + " --json").out);
    EXPECT_EQ(json["keys"], (Json::array({{{"key", "NOTE"}, {"a", nullptr}, {"b", "bench 4"}}})));
}

TEST(CliErrors, EveryFileProblemNamesItsFile) {
    const auto bad = cv_with("VOVDIS", "VOVDIS: 3");
    // The empty replacement leaves the file without VCHRDY.
    const auto lacking = cv_with("VCHRDY", "");
    // The first value is good and the integer 3 is not, so a sweep gets through one step before it
    // meets the fault.
    const auto bad_second = cv_with("VOVDIS", "VOVDIS: [2.513, 3]");
    struct Case {
        std::string args, file, key;
    } cases[] = {
        {"diff " + cv() + " " + bad, bad, "VOVDIS"},
        {"diff " + bad + " " + cv(), bad, "VOVDIS"},
        {"diff " + cv() + " " + lacking, lacking, "VCHRDY"},
        {"verify " + lacking + " --simulate", lacking, "VCHRDY"},
        {"write " + bad + " --simulate", bad, "VOVDIS"},
        {"sweep " + bad_second + " --simulate", bad_second, "VOVDIS"},  // at its second step
    };
    for (const auto& c : cases) {
        const bool json = c.args.rfind("sweep", 0) != 0;  // sweep prints no JSON
        // The newline on standard input takes the sweep on from its first combination to the
        // faulty second one.
        const auto r = run_cli(c.args + (json ? " --json" : ""), "\n");
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        // The plain message comes first even with --json; the error object is looked for after it.
        EXPECT_EQ(r.err.rfind(c.file + ": ", 0), 0u) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.key)) << c.args;
        if (!json) continue;
        const auto error = Json::parse(r.err.substr(r.err.rfind("{\"error\"")));
        EXPECT_EQ(error["file"], c.file) << c.args;
        EXPECT_EQ(error["key"], c.key) << c.args;
    }
    // A file that does not parse names its line too.
    const auto broken = cv_with("VOVCH", "VOVCH: [3.7");
    const auto r = run_cli("diff " + cv() + " " + broken + " --json");
    EXPECT_EQ(r.status, 2);
    const auto error = Json::parse(r.err.substr(r.err.rfind("{\"error\"")));
    EXPECT_EQ(error["file"], broken);
    EXPECT_TRUE(error["line"].is_number()) << r.err;
}

TEST(CliSweep, StopsWhenItsInputEndsAndRefusesAFileWithoutLists) {
    // OFF is quoted because the bare word would be read as False. Three values make three
    // combinations: the first needs no input and a newline leads to the next, so empty input ends
    // after 1 of 3 and one newline after 2 of 3.
    const auto listed = cv_with("BUCK_VLOAD", "BUCK_VLOAD: [\"OFF\", 1.8, 2.5]");
    struct Case {
        std::string file, input;
        int status;
        std::string says;
    } cases[] = {
        {listed, "", 2, "sweep: standard input ended after 1 of 3 combinations\n"},
        {listed, "\n", 2, "sweep: standard input ended after 2 of 3 combinations\n"},
        {listed, "\n\n\n", 0, ""},
        {cv(), "\n", 2, cv() + ": no key holds a list of values, so there is nothing to sweep"},
    };
    for (const auto& c : cases) {
        const auto r = run_cli("sweep " + c.file + " --simulate", c.input);
        EXPECT_EQ(r.status, c.status) << c.input.size() << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        if (c.file == cv()) {
            EXPECT_EQ(r.out, "");  // nothing was written
        }
    }
}

TEST(CliSummary, JsonHasTheTextsNumbersInSiUnits) {
    const auto r = run_cli("summary " + test_data("two_runs_data.csv") + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = Json::parse(r.out);
    EXPECT_NEAR(doc["duration_s"].get<double>(), 1.631, 1e-9);
    EXPECT_EQ(doc["runs"], 2);
    // The tolerance is one unit in the last digit of 1.0951e-02, the figure the text summary
    // prints.
    EXPECT_NEAR(doc["balance_J"].get<double>(), 1.0951e-02, 1e-6);
    EXPECT_TRUE(doc["low_power_boost"]["peak_W"].is_number());
    // A part without figures keeps its key and holds null, so the set of keys stays the same for
    // scripts.
    EXPECT_TRUE(doc["charger_5v"].is_null());
    EXPECT_TRUE(doc["storage_V"]["first"].is_number());
    EXPECT_TRUE(doc["temperature_degC"]["max"].is_number());
}

// Sets a German locale for the programs this test runs, generated into a folder of the test's
// own when the system has none; false when there is no way to have one.
bool use_german_locale() {
    namespace fs = std::filesystem;
    // The pattern takes both spellings of the name, de_DE.utf8 and de_DE.UTF-8, in either case. A
    // status other than 0 means that grep found none.
    if (std::system("locale -a 2>/dev/null | grep -qi '^de_DE.utf-\\?8$'") != 0) {
        const fs::path dir =
            qvr::testing::scratch_folder() / "locale";
        fs::create_directories(dir);
        const std::string make = "localedef -i de_DE -f UTF-8 '" +
                                 (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // Nothing has been set in the environment yet, so a caller that skips its test has nothing
        // to undo.
        if (std::system(make.c_str()) != 0) return false;
        ::setenv("LOCPATH", dir.c_str(), 1);
    }
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The variables reach programs started from now on; the caller has to unset both when it is
    // done.
    return true;
}

TEST(CliLocale, NumbersUseAPointUnderAGermanLocale) {
    const std::string log = test_data("two_runs_data.csv");
    // These results are taken before the locale changes and serve as the reference for the runs
    // under it.
    const std::string image = run_cli("image " + cv()).out;
    const std::string near = cv_with("VOVDIS", "VOVDIS: 2.52");
    const std::string values = cv_image();
    if (!use_german_locale())
        GTEST_SKIP() << "no de_DE.UTF-8 locale, and localedef could not make one";
    const auto text = run_cli("summary " + log);
    const auto json = run_cli("summary --json " + log);
    const auto decoded = run_cli("decode --json " + values);
    const auto same_image = run_cli("image " + cv());
    const auto diff = run_cli("diff " + cv() + " " + near);
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");

    // The checks wait until the variables are unset: a failing ASSERT returns at once and would
    // otherwise leave the German locale to later tests.
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("Duration: 1.631 s in 2 runs\n"));
    EXPECT_THAT(text.out, HasSubstr("Balance: +1.0951e-02 J\n"));
    // A comma between two digits would be a German decimal point, as in 1,631.
    EXPECT_THAT(text.out, ::testing::Not(::testing::ContainsRegex("[0-9],[0-9]")));
    EXPECT_NEAR(Json::parse(json.out)["duration_s"].get<double>(), 1.631, 1e-9);
    EXPECT_EQ(Json::parse(decoded.out)["rows"]["VOVDIS"]["text"], "2.513");
    EXPECT_EQ(same_image.out, image);
    // Numbers in a file read the same.
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
}

TEST(CliSimulateBehaviour, FaultsGiveTheirStatusAndABadBehaviourNamesItsPart) {
    const auto unplugged = run_cli("dump --simulate=unplug-after:0");
    // A fault that is simulated as asked counts as a device problem, 3; a behaviour that cannot be
    // read, as below, is a usage error, 1.
    EXPECT_EQ(unplugged.status, 3);
    EXPECT_THAT(unplugged.err, HasSubstr("Could not"));

    const auto bad = run_cli("dump --simulate=silent,reply-limit:many");
    EXPECT_EQ(bad.status, 1);
    // The list is split at its commas, so the message quotes the faulty part alone and leaves out
    // the valid "silent".
    EXPECT_THAT(bad.err, HasSubstr("'reply-limit:many'"));
}

}  // namespace
