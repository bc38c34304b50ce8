/*
 * Checks that the text printed by `defaults` equals both the config.yaml that a new model leaves
 * in an empty folder and the model's own config_text(). The command runs first, with its home
 * redirected; the model then works in a second folder, and the printed text goes back through
 * `image`.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cli_runner.h"
#include "core/form/qvr62471b_model.h"
#include "form/form_test_support.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;

TEST(CliDefaults, PrintsTheFileAFirstStartAutosavesWithoutTouchingTheUsersFolder) {
    // The child inherits these: any use of the user's folder would show up in `home`.
    testing::TempFolder home;
    testing::ScopedEnv home_env("HOME", home.str()), xdg_env("XDG_CONFIG_HOME", home.str());

    auto r = run_cli("defaults");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(home.str()));

    testing::RecordingDialogs dialogs;
    testing::TempFolder folder;
    QVR62471B_Model model(dialogs, folder.str());
    // The model's waits do nothing, so init() takes no real time over them.
    model.sleep = [](Nanos) {};
    model.init();
    model.on_closing();
    EXPECT_EQ(r.out, testing::read_file_text(folder.file("config.yaml")));
    EXPECT_EQ(r.out, model.config_text());

    // The chip's controller takes it as it stands.
    const std::string file = folder.file("defaults.yaml");
    testing::write_file_text(file, r.out);
    auto image = run_cli("image " + file);
    EXPECT_EQ(image.status, 0) << image.err;
    // 47 commas separate 48 values.
    EXPECT_EQ(std::count(image.out.begin(), image.out.end(), ','), 47);
}

TEST(CliDefaults, TakesNoArguments) {
    auto r = run_cli("defaults extra.yaml");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::HasSubstr("defaults takes no arguments"));
}

}  // namespace
}  // namespace qvr
