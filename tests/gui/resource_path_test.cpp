// Where the window finds its artwork: beside the program (a build), in the installed data folder
// (a package: <prefix>/bin and <prefix>/share/qvr62471), then the working folder.
#include "gui/resource_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "form/form_test_support.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* name;
    bool beside, installed, working;
    const char* expected;  // folder holding the images/ found, relative to the temp root
};

class ResourcePathTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ResourcePathTest, TakesTheFirstFolderThatHoldsTheArtwork) {
    const Layout& l = GetParam();
    testing::TempFolder root;
    const fs::path r = root.str();
    fs::create_directories(r / "usr/bin");
    fs::create_directories(r / "work");
    if (l.beside) fs::create_directories(r / "usr/bin/images");
    if (l.installed) fs::create_directories(r / "usr/share/qvr62471/images");
    if (l.working) fs::create_directories(r / "work/images");

    const std::string found =
        resource_path_in("images", (r / "usr/bin").string(), (r / "work").string());
    EXPECT_EQ(found, (fs::canonical(r) / l.expected / "images").string());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourcePathTest,
    ::testing::Values(Layout{"build", true, true, true, "usr/bin"},
                      Layout{"package", false, true, true, "usr/share/qvr62471"},
                      Layout{"working_folder", false, false, true, "work"},
                      // Nothing anywhere: the working folder's path, for the missing-file message.
                      Layout{"nowhere", false, false, false, "work"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvr
