// Where this build keeps the programs the tests run and the files they read. The paths live in
// one source file generated in the build folder, not in compile flags: every other test file
// then compiles the same in any checkout, and the compiler cache serves a fresh clone.
#pragma once

namespace qvr::build_paths {
extern const char* const test_data_dir;   // tests/data of the sources
extern const char* const images_dir;      // the window's artwork in the sources
extern const char* const packaging_dir;   // packaging/ of the sources
extern const char* const cli;             // the built qvr62471-cli
extern const char* const configurator;    // the built qvr62471-configurator
extern const char* const fake_dwf;        // the fake instrument runtime (test builds only)
}  // namespace qvr::build_paths

#define QVR_TEST_DATA_DIR (::qvr::build_paths::test_data_dir)
#define QVR_IMAGES_DIR (::qvr::build_paths::images_dir)
#define QVR_PACKAGING_DIR (::qvr::build_paths::packaging_dir)
#define QVR_CLI_PATH (::qvr::build_paths::cli)
#define QVR_CONFIGURATOR_PATH (::qvr::build_paths::configurator)
#define QVR_FAKE_DWF_PATH (::qvr::build_paths::fake_dwf)
