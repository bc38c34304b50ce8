// Configuration files: the layout and value forms of the writer, loading into the rows, the
// reset to register defaults, the start-up load and the save and load buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/errors.h"
#include "core/form/configurator_model.h"
#include "core/output_file.h"
#include "core/yaml_io.h"
#include "fixture_frames.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FixtureForm;
using ::testing::HasSubstr;
using testing::read_file_text;
using testing::write_file_text;

std::string pad(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// A line of 120 holds two # signs, the title with a space on either side, and padding for the
// rest. The 31 characters of the register title leave 120 - 2 - 2 - 31 = 85, split 42 and 43: the
// odd one goes to the right. An empty title gets no spaces, so its padding is 118. At 117
// characters the line becomes 121 long.
TEST(TitlePadder, CentresTitlesAndKeepsLongOnesWhole) {
    struct Case {
        std::string title;
        char pad_char;
        std::string line;
    } cases[] = {
        {"", '-', "#" + pad('-', 118) + "#"},
        {"QVR62471 register configuration", '-',
         "#" + pad('-', 42) + " QVR62471 register configuration " + pad('-', 43) + "#"},
        {"Boost", '#', "#" + pad('#', 55) + " Boost " + pad('#', 56) + "#"},
        // Titles of 117 to 120 characters grow past the line: no padding is taken away.
        {pad('x', 117), '#', "# " + pad('x', 117) + " #"},
        {pad('#', 120), '#', "# " + pad('#', 120) + " #"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfiguratorModel::yaml_title_padder(c.title, c.pad_char, 120), c.line)
            << c.title;
    // The try block lets the test check the message as well as the type. Without ADD_FAILURE, a
    // call that throws nothing would pass unnoticed.
    try {
        ConfiguratorModel::yaml_title_padder(pad('x', 121), '#', 120);
        ADD_FAILURE() << "a 121-character title was padded";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "String too long");
    }
}

TEST(CompactListText, OneLineUpTo80ThenPackedLinesWith79ForTheLast) {
    // Booleans are listed bare as True and False, while texts get single quotes. That is why
    // number choices, held as display texts, appear quoted in the boxes.
    EXPECT_EQ(compact_list_text({true, false}), "[True, False]");
    EXPECT_EQ(compact_list_text({"0.300", "0.360"}), "['0.300', '0.360']");
    // Ten items of six characters fill exactly 80 on one line.
    Value::List ten(10, Value("abcd"));
    // Ten quoted items take 60 characters, the nine separators 18 and the brackets 2, which makes
    // 80.
    EXPECT_EQ(compact_list_text(ten).size(), 80u);
    EXPECT_EQ(compact_list_text(ten).find('\n'), std::string::npos);

    // Twenty: ten fill the first line, the last one would make the second line 80 long,
    // one more than the line holding the closing bracket may have.
    auto items = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string("'abcd'");
        return s;
    };
    EXPECT_EQ(compact_list_text(Value::List(20, Value("abcd"))),
              "[" + items(10) + ",\n " + items(9) + ",\n " + items(1) + "]");
    // With nineteen items the second line is also the last: one space, 70 characters for nine
    // items and the bracket make 72, so it stays under the limit and no third line is needed.
    EXPECT_EQ(compact_list_text(Value::List(19, Value("abcd"))),
              "[" + items(10) + ",\n " + items(9) + "]");
}

// The fixture's defaults: every kind of row and line of the layout.
const char* const kFixtureDefaults =
    "BOOST_EN: True           # Options: True (enable), False (disable)\n"
    "BOOST_TMULT: 4           # Timing\n"
    "LEVEL: 0.360             \n"
    "APM_MODE: \"counter\"      \n"
    "APM_WINDOW_WITH_A_LONG_ID: 116 # ms\n"
    "# See datasheet\n"
    "# Second line\n"
    "IRQ_READY: True          \n";

// A setting and its value are padded to 25 characters, so a trailing comment starts in the same
// column on every short line: "BOOST_EN: True" has 14 characters and gets 11 spaces. The long APM
// key with its value is already 30 characters and gets a single space before its comment. Rows
// without a comment keep the padding, so the trailing spaces in the expected text matter.
TEST(ConfigText, WritesTheLayoutOfTheDefaults) {
    FixtureForm f;
    const std::string rule = "#" + pad('-', 118) + "#\n";
    const std::string expected =
        "\n" + rule + "#" + pad('-', 42) + " QVR62471 register configuration " + pad('-', 43) +
        "#\n" + rule + "\n" + "\n#" + pad('#', 55) + " Boost " + pad('#', 56) + "#\n" +
        kFixtureDefaults + "\n#" + pad('#', 53) + " Thermistor " + pad('#', 53) + "#\n" +
        "T_COLD: 10.50            \n"
        "RTH0: 10000              \n"
        "T0: 298.15               \n";
    EXPECT_EQ(f.model.config_text(), expected);
    // Exactly one line is expected: the form found no file when it was built, and producing the
    // text adds nothing to the console.
    EXPECT_THAT(f.dialogs.console_lines,
                ElementsAre("No \"config.yaml\" file found, loading default GUI configuration."));
    EXPECT_EQ(f.model.loaded_yaml_label.get(), "\nCurrently loaded yaml file: None");
}

TEST(ConfigText, WritesEachValueInAFormThatReadsBackAsIt) {
    struct Case {
        std::string row, text;
        // The value the YAML reader must return for the row. It can differ from the text shown:
        // "Power" is the label of the choice, and "power" is what the file stores.
        Value read_back;
    } cases[] = {
        {"BOOST_EN", "Disable", false},
        {"APM_MODE", "Power", "power"},
        {"LEVEL", "2.50", 2.5},     // a choice's text stands as shown
        {"BOOST_TMULT", "12", 12},  // integers stay integers
        {"RTH0", "1e4", 10000.0},   // a YAML 1.1 reader would take 1e4 for a text
        {"RTH0", "017", 17},        // ... and 017 for an octal 15
        {"T0", " 300.5 ", 300.5},
    };
    for (const auto& c : cases) {
        FixtureForm f;
        f.at(c.row).variable().set(c.text);
        f.model.print_config_to_file("config.yaml");
        EXPECT_EQ(read_yaml_file(f.config_path()).at(c.row), c.read_back) << c.text;
    }
}

TEST(ConfigFile, ReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
    FixtureForm f;
    // The old content makes sure that the target exists already, so the write has to replace a
    // file and not just create one.
    write_file_text(f.config_path(), "old content, much longer than nothing at all\n");
    f.model.print_config_to_file("config.yaml");
    EXPECT_EQ(read_file_text(f.config_path()), f.model.config_text());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.folder.str()))
        names.push_back(e.path().filename().string());
    // The listing must hold the target alone, so a temporary file left beside it would fail here.
    EXPECT_THAT(names, ElementsAre("config.yaml"));

    // A path given as such is used as it stands.
    f.model.print_config_to_file(f.folder.file("mine.yaml"), false);
    EXPECT_TRUE(fs::exists(f.folder.file("mine.yaml")));
}

// A write killed half-way leaves only its temporary file; the next start clears it away and
// finds every real file of the folder whole.
TEST(ConfigFile, AStartRemovesTemporaryFilesLeftByACrash) {
    testing::TempFolder folder;
    // The name comes from the writer's own naming function, so the start-up cleaning sees the kind
    // of name that a real interrupted write leaves.
    const std::string stale = temporary_name_beside(folder.file("config_monitoring.yaml"));
    write_file_text(stale, "ALPHA_SRC");
    write_file_text(folder.file("tou.ini"), "token");
    // Dated two hours back, like a file from an earlier run. How a fresh temporary file is treated
    // is not covered by this test.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(2));
    testing::RecordingDialogs dialogs;
    // Constructing the model is enough to clear the folder; no tab is built here.
    ConfiguratorModel model(testing::fixture_constants(), dialogs, folder.str());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(read_file_text(folder.file("tou.ini")), "token");
}

TEST(Reset, GivesTheDecodedRegisterDefaultsAgain) {
    FixtureForm f;
    // These rows move away from their defaults first. Otherwise the checks after the reset would
    // pass even if it did nothing.
    f.at("BOOST_EN").variable().set("Disable");
    f.at("LEVEL").variable().set("0.405");
    f.at("APM_MODE").variable().set("Power");
    f.at("IRQ_READY").variable().set_bool(false);
    f.at("T_COLD").variable().set("-10.00");
    f.at("RTH0").variable().set("5");
    f.model.loaded_yaml_label.set("\nCurrently loaded yaml file: x.yaml");
    bool flag_seen = false;
    // The observer runs while the reset sets LEVEL, which is the only time the flag can be seen
    // raised. By the time reset_configuration returns, it is down again.
    f.at("LEVEL").variable().add_observer(
        [&](const std::string&) { flag_seen = f.model.reset_sto_elmt_cfg; });

    f.model.reset_configuration();
    EXPECT_EQ(f.text("BOOST_EN"), "Enable");  // the decoded true, through the choice map
    EXPECT_EQ(f.text("LEVEL"), "0.360");      // 0.37 decoded, nearest choice
    EXPECT_EQ(f.text("APM_MODE"), "Counter");
    EXPECT_TRUE(f.at("IRQ_READY").variable().get_bool());
    EXPECT_EQ(f.text("T_COLD"), "10.50");  // the decoder got the entries' defaults
    EXPECT_EQ(f.text("RTH0"), "10000");
    EXPECT_EQ(f.model.loaded_yaml_label.get(), "\nCurrently loaded yaml file: None");
    EXPECT_TRUE(flag_seen);
    EXPECT_FALSE(f.model.reset_sto_elmt_cfg);
}

TEST(Load, ReadsAFileIntoTheRowsAndPausesTwoSeconds) {
    // A separate form writes the file, so the form that loads it starts from the defaults and can
    // get the changed values only from the file.
    FixtureForm saver;
    saver.at("BOOST_EN").variable().set("Disable");
    saver.at("BOOST_TMULT").variable().set("16");
    saver.at("LEVEL").variable().set("0.405");
    saver.at("APM_MODE").variable().set("Power");
    saver.at("IRQ_READY").variable().set_bool(false);
    saver.at("T0").variable().set("300.00");
    const std::string file = saver.folder.file("saved.yaml");
    saver.model.print_config_to_file(file, false);

    FixtureForm f;
    EXPECT_TRUE(f.model.load_configuration(file));
    EXPECT_EQ(f.text("BOOST_EN"), "Disable");
    EXPECT_EQ(f.text("LEVEL"), "0.405");
    EXPECT_EQ(f.text("APM_MODE"), "Power");
    EXPECT_FALSE(f.at("IRQ_READY").variable().get_bool());
    EXPECT_EQ(f.text("T0"), "300.00");
    EXPECT_EQ(f.dialogs.console_lines.back(), "Succesfully loaded " + file);
    EXPECT_EQ(f.model.loaded_yaml_label.get(), "\nCurrently loaded yaml file: " + file);
    // The form records the requested pause, so the length can be checked as a value.
    EXPECT_THAT(f.sleeps, ElementsAre(std::chrono::seconds(2)));

    // What the loaded settings autosave reads back as the file that was loaded.
    f.model.print_config_to_file("config.yaml");
    // Both files are compared after parsing, so the check is about the settings they hold and not
    // their exact text.
    EXPECT_EQ(read_yaml_file(f.config_path()), read_yaml_file(file));
}

TEST(Load, ShowsNumbersAsAPersonReadsThem) {
    FixtureForm f;
    const std::string file = f.folder.file("numbers.yaml");
    std::string text = f.model.config_text();
    // Replaces the first match only, which is why the searched texts include the key. A text that
    // is not found makes std::string::replace throw out_of_range, so a changed layout stops the
    // test and cannot leave the file silently unaltered.
    auto replace = [&](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    replace("LEVEL: 0.360", "LEVEL: 2.50");
    replace("BOOST_TMULT: 4", "BOOST_TMULT: 20.00");
    replace("RTH0: 10000", "RTH0: 1.5e+4");
    write_file_text(file, text);
    ASSERT_TRUE(f.model.load_configuration(file));
    EXPECT_EQ(f.text("LEVEL"), "2.5");         // not a choice: the interlocks judge it later
    EXPECT_EQ(f.text("BOOST_TMULT"), "20.0");  // a fraction keeps its point
    EXPECT_EQ(f.text("RTH0"), "15000");        // an entry takes its number format
}

TEST(StartupLoad, FallsBackToTheDefaultsForAMissingOrInvalidFileAndKeepsIt) {
    const std::string invalid = "Invalid \"config.yaml\" file, loading default GUI configuration.";
    FixtureForm good;
    good.at("LEVEL").variable().set("0.405");
    const std::string valid = good.model.config_text();
    // Works on a copy, so each case differs from the valid file in one place only. An empty
    // replacement removes the setting, which gives the missing key case.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = valid;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        const char* what;
        std::string content;
        std::string problem;  // part of the box; empty when the file is loaded
    } cases[] = {
        {"valid", valid, ""},
        {"empty", "", "no mapping of settings"},
        {"not YAML", "]]] {{{\n", "line 1: "},
        {"a list", "- 1\n- 2\n", "line 1: the file holds no mapping of settings"},
        {"missing key", with("T0: 298.15", ""), "the setting T0 is missing"},
        {"entry no number", with("RTH0: 10000", "RTH0: \"ten\""),
         "RTH0: a number is needed, not \"ten\""},
        {"check box no boolean", with("IRQ_READY: True", "IRQ_READY: yes please"),
         "IRQ_READY: value must be True or False, not 'yes please'"},
        // Files that once ate all memory or overflowed the stack at every start.
        {"a lone comma", ",", "line 1: the file holds no mapping of settings"},
        {"a 30,000-digit number", with("BOOST_TMULT: 4", "BOOST_TMULT: " + std::string(30000, '1')),
         "BOOST_TMULT: integer out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The form is created without its tab, because config.yaml has to be in place before
        // write_tab_init runs the start-up load.
        FixtureForm f(false);
        const std::string kept = f.config_path() + ".bad";
        write_file_text(f.config_path(), c.content);
        f.model.write_tab_init(testing::fixture_frames());
        if (c.problem.empty()) {
            EXPECT_EQ(f.text("LEVEL"), "0.405");
            EXPECT_EQ(f.dialogs.console_lines.back(), "Succesfully loaded " + f.config_path());
            EXPECT_TRUE(f.dialogs.boxes.empty());
            EXPECT_FALSE(fs::exists(kept));
            // The remaining checks concern refused files only.
            continue;
        }
        EXPECT_EQ(f.text("LEVEL"), "0.360");
        // A single line proves that no success message follows the refusal.
        EXPECT_THAT(f.dialogs.console_lines, ElementsAre(invalid));
        EXPECT_EQ(f.model.loaded_yaml_label.get(), "\nCurrently loaded yaml file: None");
        // One box names the file and the problem and says where the file went.
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        const auto& box = f.dialogs.boxes[0];
        EXPECT_EQ(box.kind, "error");
        EXPECT_THAT(box.text, HasSubstr("\"" + f.config_path() + "\" could not be used: "));
        EXPECT_THAT(box.text, HasSubstr(c.problem));
        EXPECT_THAT(box.text, HasSubstr("default settings"));
        EXPECT_THAT(box.text, HasSubstr("kept as \"" + kept + "\""));
        // The broken file is kept beside, and closing writes the defaults in its place.
        EXPECT_EQ(read_file_text(kept), c.content);
        // The file was moved and not copied, so its old path is free until closing writes the
        // defaults there.
        EXPECT_FALSE(fs::exists(f.config_path()));
        f.model.on_closing();
        EXPECT_EQ(read_yaml_file(f.config_path()).at("LEVEL"), Value(0.36));
        // Checked again after closing, because the autosave must not touch the copy that was kept.
        EXPECT_EQ(read_file_text(kept), c.content);
    }
}

TEST(ReadFile, AFileThatCannotBeUsedIsReportedAndChangesNothing) {
    FixtureForm source;
    const std::string valid = source.model.config_text();
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> box_parts;
    } cases[] = {
        {"syntax error", "BOOST_EN: True\nLEVEL: 0.3: 4\nAPM_MODE: 1\n", {"line 2", "illegal"}},
        {"missing key", "BOOST_EN: True\n", {"BOOST_TMULT", "missing"}},
        {"entry no number",
         std::string(valid).replace(valid.find("T0: 298.15"), 10, "T0: \"warm\""),
         {"line 20", "T0", "a number is needed", "\"warm\""}},
    };
    for (const auto& c : cases) {
        FixtureForm f;
        // In the last case the file holds a LEVEL of 0.360, well before the faulty T0. A load that
        // stored rows as it went, or a reset to the defaults, would therefore change this 0.405.
        f.at("LEVEL").variable().set("0.405");
        const std::string file = f.folder.file("bad.yaml");
        write_file_text(file, c.content);
        f.dialogs.open_answers.push_back(file);
        f.model.read_file();
        ASSERT_EQ(f.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
        EXPECT_THAT(f.dialogs.boxes[0].text, HasSubstr(file)) << c.what;
        for (const auto& part : c.box_parts)
            EXPECT_THAT(f.dialogs.boxes[0].text, HasSubstr(part)) << c.what;
        EXPECT_EQ(f.text("LEVEL"), "0.405") << c.what;
        // Hooks must be on after a failed read too, or later changes by the user would go
        // unnoticed.
        EXPECT_TRUE(f.model.enable_callbacks_write);
    }
}

TEST(ReadFile, LoadsWithHooksOffThenRunsThemOnceWithTheFileFlag) {
    struct Recording : ConfiguratorModel {
        using ConfiguratorModel::ConfiguratorModel;
        std::vector<std::string> calls;
        void variable_callback(const std::string& name, ControlsList&) override {
            // Calls made with hooks off are not recorded, so the list shows only the run after the
            // load. The suffix tells whether the file flag was up during that call.
            if (enable_callbacks_write) calls.push_back(name + (from_read_yaml ? " (file)" : ""));
        }
    };
    testing::RecordingDialogs dialogs;
    testing::TempFolder folder;
    Recording model(testing::fixture_constants(), dialogs, folder.str());
    model.add_choice("Counter", "counter");
    // Replaces the two-second pause after a load with nothing, so the test does not wait.
    model.sleep = [](Nanos) {};
    model.write_tab_init(testing::fixture_frames());
    const std::string file = folder.file("a.yaml");
    model.print_config_to_file(file, false);

    model.calls.clear();
    dialogs.open_answers.push_back(file);
    model.read_file();
    // One call for each of the nine rows; a second run of the hooks would give more.
    EXPECT_EQ(model.calls.size(), 9u);
    EXPECT_EQ(model.calls.front(), "BOOST_EN (file)");
    // The flag covers the hooks run for the file only. Left up, it would make later changes by the
    // user look like part of a load.
    EXPECT_FALSE(model.from_read_yaml);
    ASSERT_EQ(dialogs.open_requests.size(), 1u);
    EXPECT_EQ(dialogs.open_requests[0].types[0].pattern, "*.yaml");

    // Cancelled: nothing happens.
    model.calls.clear();
    // The one queued answer was used by the first read, so this dialog returns no file.
    model.read_file();
    EXPECT_TRUE(model.calls.empty());
}

TEST(CheckBoxValues, TakeBooleansAndOneOrZeroOnly) {
    FixtureForm f;
    auto& irq = f.at("IRQ_READY");
    // The value is passed beside the row, as it comes from a file, before it has become the row's
    // state.
    for (const Value& ok : {Value(true), Value(false), Value(1), Value(0)})
        EXPECT_TRUE(f.model.check_checkbox_boolean_values(irq, ok)) << ok.repr();
    EXPECT_TRUE(f.dialogs.boxes.empty());
    for (const Value& refused : {Value("yes"), Value(2), Value(1.5)}) {
        // Cleared for every refused value, so the size check below counts the box of this value
        // alone.
        f.dialogs.clear();
        EXPECT_FALSE(f.model.check_checkbox_boolean_values(irq, refused)) << refused.repr();
        ASSERT_EQ(f.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
        EXPECT_EQ(f.dialogs.boxes[0].text,
                  "IRQ_READY: value must be in the following list of values:\n\n[True, False]"
                  "\n\nReset parameters.");
    }
}

// A refused check box value does not leave the rows as they were, unlike the unusable files above.
// Both the Disable set by hand and the 0.405 from the file must give way to the defaults.
TEST(ReadFile, ARefusedCheckBoxValueResetsTheTab) {
    FixtureForm f;
    const std::string file = f.folder.file("ck.yaml");
    std::string text = f.model.config_text();
    // The 12 and the 15 on the next line are the lengths of the searched texts, so the padding
    // behind the values stays.
    text.replace(text.find("LEVEL: 0.360"), 12, "LEVEL: 0.405");
    text.replace(text.find("IRQ_READY: True"), 15, "IRQ_READY: \"yes\"");
    write_file_text(file, text);
    f.at("BOOST_EN").variable().set("Disable");
    f.dialogs.open_answers.push_back(file);
    f.model.read_file();
    ASSERT_EQ(f.dialogs.errors().size(), 1u);
    EXPECT_THAT(f.dialogs.errors()[0].text, HasSubstr("[True, False]"));
    EXPECT_EQ(f.text("BOOST_EN"), "Enable");
    EXPECT_EQ(f.text("LEVEL"), "0.360");
}

TEST(SaveToFile, AddsTheYamlExtensionWhenTheNameLacksIt) {
    // Only the ending .yaml counts as present. Another ending, such as .yml, is kept as part of
    // the name and .yaml is added after it.
    struct Case {
        std::string chosen, written;
    } cases[] = {
        {"cfg.yml", "cfg.yml.yaml"},
        {"settings", "settings.yaml"},
        {"mine.yaml", "mine.yaml"},
    };
    for (const auto& c : cases) {
        FixtureForm f;
        f.dialogs.save_answers.push_back(f.folder.file(c.chosen));
        f.model.save_to_file();
        EXPECT_EQ(read_file_text(f.folder.file(c.written)), f.model.config_text()) << c.chosen;
        ASSERT_EQ(f.dialogs.save_requests.size(), 1u);
        EXPECT_EQ(f.dialogs.save_requests[0].initial_dir, ".");
        EXPECT_EQ(f.dialogs.save_requests[0].default_extension, ".yaml");
        // Saving does not make the new file the loaded one, so the label still says None.
        EXPECT_EQ(f.model.loaded_yaml_label.get(), "\nCurrently loaded yaml file: None");
    }
    FixtureForm cancelled;
    // No answer is queued, which stands for a cancelled dialog: it must end quietly, without a
    // box.
    cancelled.model.save_to_file();
    EXPECT_TRUE(cancelled.dialogs.boxes.empty());
}

TEST(UnwritableEntry, IsReportedAndLeavesEveryFileAsItWas) {
    FixtureForm f;
    f.model.print_config_to_file("config.yaml");
    const std::string before = read_file_text(f.config_path());
    // An empty entry is no number, so the configuration has no valid text to write from here on.
    f.at("T0").variable().set("");

    // The direct call passes the error on to its caller, while save_to_file below turns the same
    // problem into a box.
    EXPECT_THROW(f.model.print_config_to_file("config.yaml"), UnwritableValueError);
    f.dialogs.save_answers.push_back(f.folder.file("saved.yaml"));
    f.model.save_to_file();
    ASSERT_EQ(f.dialogs.errors().size(), 1u);
    EXPECT_EQ(f.dialogs.errors()[0].title, "Error");
    EXPECT_THAT(f.dialogs.errors()[0].text, HasSubstr("T0"));
    EXPECT_THAT(f.dialogs.errors()[0].text, HasSubstr("a number is needed"));
    EXPECT_FALSE(fs::exists(f.folder.file("saved.yaml")));

    // Closing cannot save either: the user is asked, with the entry and the problem, whether
    // to go back and correct it or to close without saving. Neither writes anything.
    f.dialogs.clear();
    // One answer for each of the two closings below: true goes back to the form, false closes
    // without saving.
    f.dialogs.question_answers = {true, false};
    // False tells the caller to keep the window open.
    EXPECT_FALSE(f.model.on_closing());
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].kind, "question");
    EXPECT_THAT(f.dialogs.boxes[0].text, HasSubstr("T0: a number is needed, not \"\""));
    EXPECT_THAT(f.dialogs.boxes[0].answers, ElementsAre("Go back", "Close without saving"));
    EXPECT_TRUE(f.dialogs.console_lines.empty());

    EXPECT_TRUE(f.model.on_closing());
    // The question is asked again at the second closing, since the entry is still wrong. Only this
    // time, with the settings given up, does a console line name the entry.
    EXPECT_EQ(f.dialogs.boxes.size(), 2u);
    ASSERT_EQ(f.dialogs.console_lines.size(), 1u);
    EXPECT_THAT(f.dialogs.console_lines[0], HasSubstr("T0"));
    EXPECT_EQ(read_file_text(f.config_path()), before);
}

// The chosen folder does not exist, and the writer does not create it. The failure must reach the
// user as a box naming the path, not as an exception out of save_to_file.
TEST(SaveToFile, AFolderThatCannotBeWrittenGivesABox) {
    FixtureForm f;
    f.dialogs.save_answers.push_back(f.folder.file("no/such/folder/cfg.yaml"));
    f.model.save_to_file();
    ASSERT_EQ(f.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.boxes[0].title, "Error");
    EXPECT_THAT(f.dialogs.boxes[0].text, HasSubstr("no/such/folder/cfg.yaml"));
}

// With valid entries, closing writes config.yaml without asking and returns true, which lets the
// window close.
TEST(OnClosing, AutosavesTheSettings) {
    FixtureForm f;
    f.at("LEVEL").variable().set("0.405");
    EXPECT_TRUE(f.model.on_closing());
    EXPECT_EQ(read_yaml_file(f.config_path()).at("LEVEL"), Value(0.405));
    EXPECT_TRUE(f.dialogs.boxes.empty());
}

#if !defined(_WIN32) && !defined(__APPLE__)
TEST(ConfigFolder, FollowsXdgConfigHomeElseHomeAndIsCreated) {
    testing::TempFolder home, xdg;
    // HOME points to a temporary folder for the whole test, so the fallback cases do not create
    // anything in the real home folder.
    testing::ScopedEnv home_env("HOME", home.str());
    struct Case {
        // No value means that the variable is not set at all, which differs from the empty text in
        // the last case, though both must lead to HOME.
        std::optional<std::string> xdg_value;
        std::string folder;
    } cases[] = {
        {xdg.str(), xdg.file("QVR62471")},
        {std::nullopt, home.str() + "/.config/QVR62471"},
        {"", home.str() + "/.config/QVR62471"},  // empty counts as unset
    };
    for (const auto& c : cases) {
        testing::ScopedEnv xdg_env("XDG_CONFIG_HOME", c.xdg_value);
        EXPECT_EQ(get_config_folder("QVR62471"), c.folder);
        // The lookup itself created the folder in the first two cases. The third shares its folder
        // with the second, so it finds it there already.
        EXPECT_TRUE(fs::is_directory(c.folder));
        EXPECT_EQ(get_config_folder("QVR62471"), c.folder);  // an existing folder is fine
    }
}
#endif

}  // namespace
}  // namespace qvr
