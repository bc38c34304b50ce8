// A broken or hostile "config.yaml" at start: the window opens on the defaults, says so in one
// box, and keeps the file beside as "config.yaml.bad" instead of overwriting it at close.
#include <gmock/gmock.h>

#include <filesystem>

#include "core/yaml_io.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using ::testing::HasSubstr;
using testing::read_file_text;
using testing::WindowTest;
using testing::write_file_text;

class StartupConfigTest : public WindowTest {};

TEST_F(StartupConfigTest, AHostileFileIsKeptAsideAndTheWindowStartsOnTheDefaults) {
    // A file the tool wrote, with one value turned into 30,000 digits (the stack overflowed on
    // it at every start), and a lone comma (memory grew until the system ended the program).
    open().close();
    const std::string tool_file = read_file_text(folder.file("config.yaml"));
    std::string long_number = tool_file;
    const std::string line = "BOOSTLP_TMULT: ";
    const auto at = long_number.find(line) + line.size();
    long_number.replace(at, long_number.find(' ', at) - at, std::string(30000, '7'));
    window.reset();

    for (const std::string& content : {long_number, std::string(",")}) {
        const std::string config = folder.file("config.yaml");
        const std::string kept = config + ".bad";
        write_file_text(config, content);
        dialogs.clear();
        QVR62471B_GUI& w = open();
        ASSERT_EQ(dialogs.errors().size(), 1u);
        EXPECT_THAT(dialogs.errors()[0].text, HasSubstr("\"" + config + "\" could not be used"));
        EXPECT_THAT(dialogs.errors()[0].text, HasSubstr("kept as \"" + kept + "\""));
        EXPECT_EQ(read_file_text(kept), content);
        EXPECT_EQ(row("BOOSTLP_TMULT").variable().get(), "2");  // from the chip's reset value
        w.close();
        EXPECT_EQ(read_file_text(kept), content);
        EXPECT_EQ(read_yaml_file(config).at("BOOSTLP_TMULT"), Value(2));
        window.reset();
    }
    EXPECT_TRUE(exit_statuses.empty());
}

// The window reads its settings while it loads its images: a start that fails on a missing
// image still says where the unusable "config.yaml" went.
TEST_F(StartupConfigTest, AStartThatFailsStillTellsWhereTheUnusableFileWent) {
    const std::string config = folder.file("config.yaml");
    write_file_text(config, ",");
    GuiOptions o = options();
    o.images_dir = folder.file("no_images");
    EXPECT_THROW(open(std::move(o)), FileError);
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_THAT(dialogs.errors()[0].text, HasSubstr("kept as \"" + config + ".bad\""));
}

// A thermistor number that is a number, but none a thermistor has, is refused like any other
// bad value: said in a box, not replaced by the default behind the user's back.
TEST_F(StartupConfigTest, AThermistorNumberNoThermistorHasIsToldAndKeptAside) {
    open().close();
    const std::string tool_file = read_file_text(folder.file("config.yaml"));
    window.reset();
    const struct {
        const char* key;
        std::string value;
        std::string shown;  // how the box quotes it
    } cases[] = {{"RTH0", "-4700", "-4700"},
                 {"BETA", "0", "0"},
                 {"RTH0", std::string(30000, '4') + ".5", std::string(40, '4') + "..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.value.substr(0, 10));
        std::string content = tool_file;
        const std::string line = std::string(c.key) + ": ";
        const auto at = content.find(line) + line.size();
        content.replace(at, content.find(' ', at) - at, c.value);
        const std::string config = folder.file("config.yaml");
        write_file_text(config, content);
        dialogs.clear();
        open();
        ASSERT_EQ(dialogs.errors().size(), 1u);
        const std::string box = dialogs.errors()[0].text;
        EXPECT_THAT(box, HasSubstr(std::string(c.key) + ": a "));
        EXPECT_THAT(box, HasSubstr(c.shown));
        EXPECT_LT(box.size(), 600u);
        EXPECT_EQ(read_file_text(config + ".bad"), content);
        EXPECT_EQ(row("RTH0").variable().get(), "10000");
        EXPECT_EQ(row("BETA").variable().get(), "3380");
        window.reset();
    }
}

}  // namespace
}  // namespace qvr
